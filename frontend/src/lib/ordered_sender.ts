// Hands byte lists to `send` one call at a time, in order: two calls out at once could reach the
// core in either order. Lists that arrive while a call is out go together in the next one, up
// to `batchLimit` bytes (chunk boundaries mean nothing to the proxies).

export class OrderedSender {
  #waiting: Uint8Array[] = [];
  #running: Promise<void> | null = null;
  #stopped = false;

  constructor(
    private readonly send: (bytes: Uint8Array) => Promise<void>,
    private readonly onFailure: (failure: unknown) => void,
    private readonly batchLimit = 1 << 20,
  ) {}

  push(bytes: Uint8Array): void {
    if (this.#stopped || bytes.length === 0) return;
    this.#waiting.push(bytes);
    this.#running ??= this.#drain();
  }

  // Settles once everything pushed so far was sent (or dropped by a failure).
  async flush(): Promise<void> {
    while (this.#running) await this.#running;
  }

  // Drops what waits; nothing is sent any more.
  stop(): void {
    this.#stopped = true;
    this.#waiting = [];
  }

  async #drain(): Promise<void> {
    while (this.#waiting.length > 0) {
      const batch = this.#take();
      try {
        await this.send(batch);
      } catch (failure) {
        // Later bytes without these would be a damaged stream: stop here.
        this.stop();
        this.onFailure(failure);
      }
    }
    this.#running = null;
  }

  #take(): Uint8Array {
    let count = 0;
    let size = 0;
    while (count < this.#waiting.length && (count === 0 || size + this.#waiting[count].length <= this.batchLimit)) {
      size += this.#waiting[count].length;
      count += 1;
    }
    const parts = this.#waiting.splice(0, count);
    if (parts.length === 1) return parts[0];
    const out = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      out.set(part, at);
      at += part.length;
    }
    return out;
  }
}
