// The one module that talks to the launcher's core. Screens and stores call `invoke` and `listen`
// with the names of the command table and the events; nothing else touches the shell's bridge.

import type { CommandName, CommandArgs, CommandAnswer } from './commands';
import type { CoreEventName, CoreEvents, EventName, EventPayload } from './events';

export interface ShellBridge {
  invoke(command: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
  listen(event: string, callback: (message: { event: string; payload: unknown }) => void): Promise<() => Promise<void>>;
  emit(event: string, payload?: unknown): Promise<unknown>;
  convertFileSrc(path: string): string;
  // What the core hands every page: the addresses of the services the page itself talks to.
  readonly settings?: Readonly<Record<string, string>>;
}

declare global {
  interface Window {
    __RUVO_SHELL__?: ShellBridge;
  }
}

// A refused call. `text` is what the player reads: the core's error text as it stands.
export class CommandError extends Error {
  readonly command: string;
  readonly value: unknown;

  constructor(command: string, value: unknown) {
    super(errorText(value));
    this.name = 'CommandError';
    this.command = command;
    this.value = value;
  }

  get text(): string {
    return this.message;
  }
}

// The text of a rejection value: the core rejects with its error text, and a failed launch with a
// record whose `message` is the text.
export function errorText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.message;
  if (value && typeof value === 'object' && typeof (value as { message?: unknown }).message === 'string') {
    return (value as { message: string }).message;
  }
  try {
    return JSON.stringify(value);
  } catch {
    return String(value);
  }
}

// Whether a refusal says the command has no body in this version of the core, so the page can
// leave out what needs it instead of showing an error.
export function isNotAvailable(failure: unknown): boolean {
  const text = failure instanceof CommandError ? failure.text : errorText(failure);
  return text.endsWith(' is not available in this version of RUVO.');
}

let bridge: ShellBridge | undefined;

// Tests hand in a bridge of their own; the page uses the shell's.
export function useBridge(replacement: ShellBridge | undefined): void {
  bridge = replacement;
}

function shell(): ShellBridge {
  const found = bridge ?? (typeof window !== 'undefined' ? window.__RUVO_SHELL__ : undefined);
  if (!found) throw new CommandError('', 'The launcher bridge is not available on this page.');
  return found;
}

// One of the core's page settings; undefined without a bridge or when the core names none.
export function pageSetting(name: string): string | undefined {
  const found = bridge ?? (typeof window !== 'undefined' ? window.__RUVO_SHELL__ : undefined);
  const value = found?.settings?.[name];
  return typeof value === 'string' ? value : undefined;
}

export function hasBridge(): boolean {
  return (bridge ?? (typeof window !== 'undefined' ? window.__RUVO_SHELL__ : undefined)) !== undefined;
}

type ArgsParameter<K extends CommandName> = CommandArgs<K> extends Record<string, never>
  ? [args?: CommandArgs<K>]
  : [args: CommandArgs<K>];

export async function invoke<K extends CommandName>(command: K, ...args: ArgsParameter<K>): Promise<CommandAnswer<K>> {
  let answer: unknown;
  try {
    answer = await shell().invoke(command, args[0] ?? {});
  } catch (value) {
    throw value instanceof CommandError ? value : new CommandError(command, value);
  }
  return answer as CommandAnswer<K>;
}

// Raw bytes as the body, with `x-*` headers beside them (imports of files).
export async function invokeWithBytes<K extends CommandName>(
  command: K,
  bytes: ArrayBuffer | Uint8Array,
  headers: Record<string, string>,
): Promise<CommandAnswer<K>> {
  try {
    return (await shell().invoke(command, bytes, { headers })) as CommandAnswer<K>;
  } catch (value) {
    throw new CommandError(command, value);
  }
}

export type Unlisten = () => void;

export async function listen<E extends EventName>(event: E, handler: (payload: EventPayload<E>) => void): Promise<Unlisten> {
  const stop = await shell().listen(event, (message) => handler(message.payload as EventPayload<E>));
  return () => {
    stop().catch(() => {});
  };
}

// Sends an event to the core's listeners; settles once the core has taken it, so a caller that
// needs order sends the next only then.
export async function emitToCore<E extends CoreEventName>(event: E, payload: CoreEvents[E]): Promise<void> {
  try {
    await shell().emit(event, payload);
  } catch (value) {
    throw value instanceof CommandError ? value : new CommandError(`emit ${event}`, value);
  }
}

// Tells the core's listeners something about the page (its first painted screen).
export function announce<E extends 'page-ready' | 'first-paint'>(event: E, payload: CoreEvents[E]): void {
  shell()
    .emit(event, payload)
    .catch(() => {});
}

// The address under which the page may load a local file the core allowed.
export function fileSource(path: string): string {
  return shell().convertFileSrc(path);
}
