// The busy and error plumbing the pack and mod stores share around a call to the core.

import { errorText, isNotAvailable } from '../bridge/client';

export interface Attempting<K extends string = string> {
  busy: K | null;
  error: string | null;
}

// Runs `work`: `busy` names it meanwhile when `kind` is given, and is let go however it ends; a
// success clears the last refusal, a failure shows its text. With `onNotAvailable`, a command the
// core does not have yet goes there instead of becoming an error.
export async function attempt<K extends string>(
  store: Attempting<K>,
  kind: K | null,
  work: () => Promise<unknown>,
  onNotAvailable?: () => void,
): Promise<boolean> {
  if (kind) store.busy = kind;
  try {
    await work();
    store.error = null;
    return true;
  } catch (failure) {
    if (onNotAvailable && isNotAvailable(failure)) onNotAvailable();
    else store.error = errorText(failure);
    return false;
  } finally {
    if (kind) store.busy = null;
  }
}

// A step whose failure is only shown (a file dialog): its answer, else `fallback` with the text in
// `error`. An earlier error stands when it succeeds.
export async function orShowError<T, F>(store: { error: string | null }, work: () => Promise<T>, fallback: F): Promise<T | F> {
  try {
    return await work();
  } catch (failure) {
    store.error = errorText(failure);
    return fallback;
  }
}
