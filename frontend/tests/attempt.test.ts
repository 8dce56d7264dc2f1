import { describe, expect, it } from 'vitest';
import { attempt, type Attempting } from '../src/lib/attempt';

const refusal = async () => {
  throw 'Invalid pack name.';
};
const missing = async () => {
  throw 'import_shader_packs is not available in this version of RUVO.';
};

describe('an attempt at the core', () => {
  it.each([
    { what: 'a success clears the last refusal', work: async () => {}, done: true, error: null, diverted: false },
    { what: 'a refusal shows its text', work: refusal, done: false, error: 'Invalid pack name.', diverted: false },
    { what: 'a missing command goes to its handler', work: missing, done: false, error: 'earlier', diverted: true },
  ])('$what, and lets busy go', async ({ work, done, error, diverted }) => {
    const store: Attempting = { busy: null, error: 'earlier' };
    let seenBusy: string | null = null;
    let divertedTo = false;
    const answer = await attempt(
      store,
      'import',
      async () => {
        seenBusy = store.busy;
        await work();
      },
      () => (divertedTo = true),
    );
    expect({ answer, busy: store.busy, seenBusy, error: store.error, divertedTo }).toEqual({
      answer: done,
      busy: null,
      seenBusy: 'import',
      error,
      divertedTo: diverted,
    });
  });

  it('leaves busy to the attempt that holds it when it has no name', async () => {
    const store: Attempting = { busy: 'export', error: null };
    expect(await attempt(store, null, missing)).toBe(false);
    expect(store.busy).toBe('export');
    expect(store.error).toBe('import_shader_packs is not available in this version of RUVO.');
  });
});
