// The busy and error plumbing the pack and mod stores share around a call to the core.

import { errorText, isNotAvailable } from '../bridge/client';

export interface Attempting<K extends string = string> {
  busy: K | null;
  error: string | null;
  // Where the error belongs on the screen (a field or a form); null puts it at the top.
  errorAt?: string | null;
}

// The store's error when it belongs to `place`.
export function errorFor(store: { error: string | null; errorAt?: string | null }, place: string | null): string | null {
  return store.error !== null && (store.errorAt ?? null) === place ? store.error : null;
}

// Shows a refusal the page made itself at `place`; false, for the caller to answer.
export function refuse(store: { error: string | null; errorAt?: string | null }, place: string | null, text: string): false {
  store.error = text;
  store.errorAt = place;
  return false;
}

// Runs `work`: `busy` names it meanwhile when `kind` is given, and is let go however it ends; a
// success clears the last refusal, a failure shows its text at `place`. With `onNotAvailable`, a
// command the core does not have yet goes there instead of becoming an error.
export async function attempt<K extends string>(
  store: Attempting<K>,
  kind: K | null,
  work: () => Promise<unknown>,
  onNotAvailable?: () => void,
  place: string | null = null,
): Promise<boolean> {
  if (kind) store.busy = kind;
  try {
    await work();
    store.error = null;
    return true;
  } catch (failure) {
    if (onNotAvailable && isNotAvailable(failure)) onNotAvailable();
    else refuse(store, place, errorText(failure));
    return false;
  } finally {
    if (kind) store.busy = null;
  }
}

// A step whose failure is only shown (a file dialog): its answer, else `fallback` with the text in
// `error`. An earlier error stands when it succeeds.
export async function orShowError<T, F>(
  store: { error: string | null; errorAt?: string | null },
  work: () => Promise<T>,
  fallback: F,
  place: string | null = null,
): Promise<T | F> {
  try {
    return await work();
  } catch (failure) {
    refuse(store, place, errorText(failure));
    return fallback;
  }
}

// Reads the list a screen shows into the store through `keep`: `available` goes false for a
// command the core does not have yet, a failure shows at "list" and a success clears it; `loaded`
// once there is an answer either way.
export async function readList<T>(
  store: { available: boolean; loaded: boolean; error: string | null; errorAt?: string | null },
  read: () => Promise<T>,
  keep: (value: T) => void,
): Promise<boolean> {
  try {
    keep(await read());
    store.available = true;
    if (store.errorAt === 'list') store.error = null;
    return true;
  } catch (failure) {
    if (isNotAvailable(failure)) store.available = false;
    else refuse(store, 'list', errorText(failure));
    return false;
  } finally {
    store.loaded = true;
  }
}

// One action of a server screen: none while another runs; the text `work` answers becomes the
// status, a failure shows at `place`, and `then` (reading the list again) follows either way.
export async function act<K extends string>(
  store: Attempting<K> & { status: string | null },
  kind: K,
  place: string,
  work: () => Promise<string>,
  then?: () => Promise<unknown>,
): Promise<boolean> {
  if (store.busy) return false;
  store.status = null;
  const done = await attempt(store, kind, async () => {
    store.status = await work();
  }, undefined, place);
  if (done) store.errorAt = null;
  if (then) await then();
  return done;
}
