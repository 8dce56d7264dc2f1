// The live launch log: lines in arrival order, with a cap so a chatty game cannot grow the page
// without end. The view reads windows of it by index; `version` tells it that lines arrived.

export class LogBuffer {
  private lines: string[] = [];
  private dropped = 0;
  version = 0;

  constructor(private readonly capacity = 200_000) {}

  get length(): number {
    return this.lines.length;
  }

  // Lines dropped at the front since the last clear, so indexes stay meaningful to a reader.
  get droppedCount(): number {
    return this.dropped;
  }

  append(batch: readonly string[]): void {
    if (batch.length === 0) return;
    for (const line of batch) this.lines.push(line);
    const excess = this.lines.length - this.capacity;
    if (excess > 0) {
      // Drop in large steps: one splice per many batches keeps appends cheap.
      const cut = Math.max(excess, Math.floor(this.capacity / 10));
      this.lines.splice(0, cut);
      this.dropped += cut;
    }
    this.version++;
  }

  clear(): void {
    this.lines = [];
    this.dropped = 0;
    this.version++;
  }

  slice(from: number, to: number): string[] {
    return this.lines.slice(Math.max(0, from), Math.max(0, to));
  }

  text(): string {
    return this.lines.join('\n');
  }

  // Indexes of the lines that hold `query`, ignoring case.
  search(query: string): number[] {
    const needle = query.toLowerCase();
    if (needle === '') return [];
    const hits: number[] = [];
    for (let i = 0; i < this.lines.length; i++) {
      if (this.lines[i].toLowerCase().includes(needle)) hits.push(i);
    }
    return hits;
  }
}
