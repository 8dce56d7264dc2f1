// The crash view's remote analysis and its fixes: the full or quick analysis of the crash the
// page shows, the proposed commands the player ticks, the applied batch and the undo of recent
// batches. Each action keeps its own pending flag and error, shown where it was taken.

import { errorText, invoke } from '../bridge/client';
import type {
  CrashAnalysisResult,
  CrashFixResult,
  CrashFixUndoInfoEntry,
  CrashReport,
  QivAnalysisResult,
} from '../bridge/crash_records';
import { instances } from './instances.svelte';
import { mods } from './mods.svelte';
import { settings } from './settings.svelte';

export type AnalysisKind = 'full' | 'quick';

export class CrashFixStore {
  analysis = $state<CrashAnalysisResult | QivAnalysisResult | null>(null);
  analysisKind = $state<AnalysisKind | null>(null);
  analysing = $state<AnalysisKind | null>(null);
  // The kind last asked for, which a retry asks again.
  askedKind = $state<AnalysisKind | null>(null);
  analysisError = $state<string | null>(null);
  checked = $state<boolean[]>([]);
  applying = $state(false);
  applyError = $state<string | null>(null);
  result = $state<CrashFixResult | null>(null);
  undoEntries = $state<CrashFixUndoInfoEntry[]>([]);
  undoing = $state<string | null>(null);
  undoError = $state<string | null>(null);
  undoNote = $state<string | null>(null);
  private report: CrashReport | null = null;
  // An answer that arrives after a newer request (or another crash) was made is dropped.
  private generation = 0;
  // The same for the undo list: a batch and an undo each reload it, and the answers may cross.
  private undoLoads = 0;

  // A batch or an undo changes settings, modpacks and the active game directory behind the other
  // stores' backs; they reload, or a later save from their stale copy would revert the fix.
  constructor(private readonly reloadChanged: () => Promise<unknown> = async () => {}) {}

  // The crash the view shows; a different one starts afresh.
  show(report: CrashReport | null): void {
    if (report === this.report) return;
    this.report = report;
    this.generation++;
    this.analysis = null;
    this.analysisKind = null;
    this.analysing = null;
    this.askedKind = null;
    this.analysisError = null;
    this.checked = [];
    this.applyError = null;
    this.result = null;
    this.undoError = null;
    this.undoNote = null;
    if (report) void this.loadUndo();
  }

  get chosen() {
    return (this.analysis?.commands ?? []).filter((_, index) => this.checked[index]);
  }

  // One batch per analysis: applying the same commands twice would stack their effects.
  get canApply(): boolean {
    return !this.applying && this.result === null && this.chosen.length > 0;
  }

  get quick(): QivAnalysisResult | null {
    return this.analysisKind === 'quick' ? (this.analysis as QivAnalysisResult) : null;
  }

  async analyse(kind: AnalysisKind): Promise<void> {
    const report = this.report;
    if (!report) return;
    const generation = ++this.generation;
    this.analysing = kind;
    this.askedKind = kind;
    this.analysisError = null;
    this.applyError = null;
    try {
      const args = { error: report.message, logs: report.logs };
      const answer = kind === 'quick' ? await invoke('analyze_crash_logs_qiv', args) : await invoke('analyze_crash_logs', args);
      if (generation !== this.generation) return;
      this.analysis = answer;
      this.analysisKind = kind;
      this.checked = answer.commands.map(() => true);
      this.result = null;
    } catch (failure) {
      if (generation === this.generation) this.analysisError = errorText(failure);
    } finally {
      if (generation === this.generation) this.analysing = null;
    }
  }

  setChecked(index: number, on: boolean): void {
    if (index >= 0 && index < this.checked.length) this.checked[index] = on;
  }

  // Sends the ticked commands once; a second press while the batch runs sends nothing.
  async apply(): Promise<void> {
    if (!this.canApply) return;
    const commands = $state.snapshot(this.chosen);
    const generation = this.generation;
    this.applying = true;
    this.applyError = null;
    this.undoNote = null;
    try {
      const result = await invoke('execute_crash_fix_commands', { commands });
      if (generation === this.generation) this.result = result;
    } catch (failure) {
      if (generation === this.generation) this.applyError = errorText(failure);
    } finally {
      this.applying = false;
    }
    await Promise.all([this.loadUndo(), this.reloadChanged()]);
  }

  async loadUndo(): Promise<void> {
    const load = ++this.undoLoads;
    try {
      const entries = (await invoke('get_crash_fix_undo_info')).entries;
      if (load === this.undoLoads) this.undoEntries = entries;
    } catch (failure) {
      if (load === this.undoLoads) this.undoError = errorText(failure);
    }
  }

  async undo(id: string): Promise<void> {
    if (this.undoing) return;
    this.undoing = id;
    this.undoError = null;
    this.undoNote = null;
    try {
      const left = await invoke('undo_crash_fix', { undoId: id });
      this.undoNote =
        left === 0
          ? 'The fix was undone.'
          : `The fix was undone; ${left} ${left === 1 ? 'change was' : 'changes were'} left as ${left === 1 ? 'it' : 'they'} had changed since.`;
      if (this.result?.undo_id === id) this.result = null;
    } catch (failure) {
      this.undoError = errorText(failure);
    } finally {
      this.undoing = null;
    }
    await Promise.all([this.loadUndo(), this.reloadChanged()]);
  }
}

export const crashFix = new CrashFixStore(() => Promise.all([settings.load(), instances.refresh(), mods.refresh()]));
