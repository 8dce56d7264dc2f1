import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { CrashFixCommand, CrashReport } from '../src/bridge/crash_records';
import { describeFix, isDestructive } from '../src/lib/crash_fix';
import { CrashFixStore } from '../src/stores/crash_fix.svelte';
import { fakeBridge, settled, type Answer } from './support/fake_bridge';

const report: CrashReport = {
  message: 'Minecraft exited unexpectedly with exit code 1. This indicates a crash.',
  logs: ['[STDERR] java.lang.OutOfMemoryError: Java heap space'],
  analysis: { title: 'Out of memory', detail: 'The game ran out of memory.', suggestions: [] },
  version_id: '1.20.1',
};

const memory: CrashFixCommand = { op: 'increase_ram_gb', by: 2 };
const caches: CrashFixCommand = { op: 'clear_launch_caches', version_id: null };
const entry = { id: 'fix-100', applied_at: '100', summary: 'Memory 2 → 4 GB', has_destructive_ops: false, destructive_ops: [] };

function store(answers: Record<string, Answer>, reload: () => Promise<unknown> = async () => {}) {
  const fake = fakeBridge({
    get_crash_fix_undo_info: () => ({ entries: [] }),
    analyze_crash_logs: () => ({ cause: 'Heap exhausted', fix: 'More memory', direct_fix: true, commands: [memory, caches] }),
    ...answers,
  });
  useBridge(fake.bridge);
  const crashFix = new CrashFixStore(reload);
  crashFix.show(report);
  return { fake, crashFix };
}

// A call that answers only when the test says so.
function held<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (reason: unknown) => void = () => {};
  const promise = new Promise<T>((yes, no) => ((resolve = yes), (reject = no)));
  return { answer: () => promise, resolve, reject };
}

afterEach(() => useBridge(undefined));

describe('the analysis', () => {
  it.each([
    ['full', 'analyze_crash_logs'],
    ['quick', 'analyze_crash_logs_qiv'],
  ] as const)('%s: sends the crash message and logs, and ticks every proposed command', async (kind, command) => {
    const answer = { cause: 'Heap exhausted', fix: '', direct_fix: true, commands: [memory, caches], confidence: 0.5, needs_detail: false, findings: [], took_ms: 3 };
    const { fake, crashFix } = store({ [command]: () => answer });
    await crashFix.analyse(kind);
    expect(fake.named(command).map((call) => call.args)).toEqual([{ error: report.message, logs: report.logs }]);
    expect(crashFix.analysisKind).toBe(kind);
    expect(crashFix.checked).toEqual([true, true]);
    expect(crashFix.chosen).toEqual([memory, caches]);
    expect(crashFix.quick !== null).toBe(kind === 'quick');
  });

  it('shows progress while pending and the refusal as the analysis error', async () => {
    const call = held<never>();
    const { crashFix } = store({ analyze_crash_logs: call.answer });
    const running = crashFix.analyse('full');
    await settled();
    expect(crashFix.analysing).toBe('full');
    call.reject('The analysis was declined.');
    await running;
    expect(crashFix.analysing).toBeNull();
    expect(crashFix.analysisError).toBe('The analysis was declined.');
    expect(crashFix.analysis).toBeNull();
  });

  it('drops an answer that arrives after a newer request or another crash', async () => {
    const slow = held<unknown>();
    const { crashFix } = store({
      analyze_crash_logs: slow.answer,
      analyze_crash_logs_qiv: () => ({ cause: 'Quick', fix: '', direct_fix: false, commands: [], confidence: 0, needs_detail: true, findings: [], took_ms: 0 }),
    });
    const first = crashFix.analyse('full');
    await crashFix.analyse('quick');
    slow.resolve({ cause: 'Stale', fix: '', direct_fix: false, commands: [memory] });
    await first;
    expect(crashFix.analysis?.cause).toBe('Quick');
    expect(crashFix.analysing).toBeNull();

    const again = held<unknown>();
    const other = store({ analyze_crash_logs: again.answer }).crashFix;
    const pending = other.analyse('full');
    other.show({ ...report, message: 'another crash' });
    again.resolve({ cause: 'Stale', fix: '', direct_fix: false, commands: [] });
    await pending;
    expect(other.analysis).toBeNull();
    expect(other.analysing).toBeNull();
  });
});

describe('applying', () => {
  it('sends only the ticked commands, once, and refreshes the undo list', async () => {
    const batch = held<unknown>();
    let entries: (typeof entry)[] = [];
    const { fake, crashFix } = store({ execute_crash_fix_commands: batch.answer, get_crash_fix_undo_info: () => ({ entries }) });
    await crashFix.analyse('full');
    crashFix.setChecked(1, false);
    const applying = crashFix.apply();
    void crashFix.apply();
    await settled();
    expect(crashFix.applying).toBe(true);
    entries = [entry];
    batch.resolve({ applied: ['Memory 2 → 4 GB'], warnings: [], undo_id: 'fix-100' });
    await applying;
    expect(fake.named('execute_crash_fix_commands').map((call) => call.args)).toEqual([{ commands: [memory] }]);
    expect(crashFix.result?.undo_id).toBe('fix-100');
    expect(crashFix.undoEntries).toEqual([entry]);
    // The same batch is not offered twice.
    expect(crashFix.canApply).toBe(false);
  });

  it('keeps the warnings of a partial batch and shows a refused batch as the apply error', async () => {
    const { crashFix } = store({
      execute_crash_fix_commands: () => ({ applied: ['Memory 2 → 4 GB'], warnings: ['Cleared caches: skipped'], undo_id: null }),
    });
    await crashFix.analyse('full');
    await crashFix.apply();
    expect(crashFix.result?.warnings).toEqual(['Cleared caches: skipped']);

    const refused = store({ execute_crash_fix_commands: () => Promise.reject('None of the fix commands could be applied.') }).crashFix;
    await refused.analyse('full');
    await refused.apply();
    expect(refused.applyError).toBe('None of the fix commands could be applied.');
    expect(refused.result).toBeNull();
    expect(refused.canApply).toBe(true);
  });

  it('sends nothing when every command is unticked', async () => {
    const { fake, crashFix } = store({ execute_crash_fix_commands: () => ({ applied: [], warnings: [], undo_id: null }) });
    await crashFix.analyse('full');
    crashFix.setChecked(0, false);
    crashFix.setChecked(1, false);
    await crashFix.apply();
    expect(fake.named('execute_crash_fix_commands')).toEqual([]);
  });
});

describe('the other stores', () => {
  it('reload after a batch and after an undo, refused ones included, so their copies do not revert the fix', async () => {
    let reloads = 0;
    const reload = async () => reloads++;
    const { crashFix } = store(
      {
        execute_crash_fix_commands: () => Promise.reject('Could not write the undo journal.'),
        undo_crash_fix: () => 0,
      },
      reload,
    );
    await crashFix.analyse('full');
    await crashFix.apply();
    expect(reloads).toBe(1);
    await crashFix.undo('fix-100');
    expect(reloads).toBe(2);
  });
});

describe('undo', () => {
  it.each([
    [0, 'The fix was undone.'],
    [1, 'The fix was undone; 1 change was left as it had changed since.'],
    [3, 'The fix was undone; 3 changes were left as they had changed since.'],
  ])('with %i changes left', async (left, note) => {
    let entries = [entry];
    const { fake, crashFix } = store({
      get_crash_fix_undo_info: () => ({ entries }),
      undo_crash_fix: () => {
        entries = [];
        return left;
      },
    });
    await settled();
    expect(crashFix.undoEntries).toEqual([entry]);
    await crashFix.undo('fix-100');
    expect(fake.named('undo_crash_fix')[0].args).toEqual({ undoId: 'fix-100' });
    expect(crashFix.undoNote).toBe(note);
    expect(crashFix.undoEntries).toEqual([]);
  });

  it('keeps the newest undo list when an older reload answers last', async () => {
    // The list the crash view loaded on showing answers only after the undo's reload.
    const first = held<unknown>();
    const answers = [first.answer, () => ({ entries: [] })];
    const { crashFix } = store({ get_crash_fix_undo_info: () => answers.shift()!(), undo_crash_fix: () => 0 });
    await crashFix.undo('fix-100');
    first.resolve({ entries: [entry] });
    await settled();
    expect(crashFix.undoEntries).toEqual([]);
  });

  it('shows the refusal where the undo was asked and takes one undo at a time', async () => {
    const call = held<never>();
    const { fake, crashFix } = store({ get_crash_fix_undo_info: () => ({ entries: [entry] }), undo_crash_fix: call.answer });
    const undoing = crashFix.undo('fix-100');
    void crashFix.undo('fix-100');
    await settled();
    expect(crashFix.undoing).toBe('fix-100');
    call.reject('Undo entry not found.');
    await undoing;
    expect(fake.named('undo_crash_fix')).toHaveLength(1);
    expect(crashFix.undoError).toBe('Undo entry not found.');
    expect(crashFix.undoing).toBeNull();
  });
});

describe('the labels of the proposed commands', () => {
  it.each<[CrashFixCommand, string, boolean]>([
    [{ op: 'set_ram_gb', value: 8 }, "Set the game's memory to 8 GB", false],
    [{ op: 'set_java_major', version: null }, 'Choose the Java version automatically', false],
    [{ op: 'set_jvm_args', version_id: '1.20.1', args: '  ' }, 'Remove the JVM arguments of 1.20.1', false],
    [{ op: 'add_mod', slug: 'sodium', title: null, enabled: false, version_id: 'abc' }, 'Add the mod sodium (version abc), disabled', false],
    [{ op: 'set_mod_version', slug: 'sodium', version_id: null }, 'Use the latest version of sodium', false],
    [{ op: 'remove_mod', slug: 'sodium' }, 'Remove the mod sodium', true],
    [{ op: 'clear_launch_caches', version_id: null }, 'Clear the launch caches of the selected version', true],
    [{ op: 'clear_natives_cache', version_id: '1.20.1' }, 'Clear the launch caches of 1.20.1, natives included', true],
    [{ op: 'clear_modpack_cache' }, 'Clear the launch caches, the mod cache included', true],
    [{ op: 'clear_java_runtime_cache' }, 'Clear the launch caches, the downloaded Java runtimes included', true],
    [{ op: 'future_op' } as unknown as CrashFixCommand, 'Apply "future_op"', false],
  ])('%j', (command, label, destructive) => {
    expect(describeFix(command)).toBe(label);
    expect(isDestructive(command)).toBe(destructive);
  });
});
