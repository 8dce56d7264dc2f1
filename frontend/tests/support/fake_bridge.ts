import type { ShellBridge } from '../../src/bridge/client';

export type Answer = (args: unknown) => unknown;

// A bridge that answers from a table, records the calls, and lets a test send events.
export function fakeBridge(answers: Record<string, Answer>) {
  const calls: { command: string; args: unknown; headers?: Record<string, string> }[] = [];
  const handlers = new Map<string, ((message: { event: string; payload: unknown }) => void)[]>();
  const bridge: ShellBridge = {
    async invoke(command, args, options) {
      calls.push({ command, args, headers: options?.headers });
      const answer = answers[command];
      if (!answer) throw `Command ${command} not found`;
      return answer(args);
    },
    async listen(event, callback) {
      handlers.set(event, [...(handlers.get(event) ?? []), callback]);
      return async () => {
        handlers.set(event, (handlers.get(event) ?? []).filter((h) => h !== callback));
      };
    },
    emit: async () => null,
    convertFileSrc: (path) => `asset://localhost/${encodeURIComponent(path)}`,
  };
  const emit = (event: string, payload: unknown) => (handlers.get(event) ?? []).forEach((h) => h({ event, payload }));
  const named = (command: string) => calls.filter((call) => call.command === command);
  return { bridge, calls, emit, named, answers };
}

export const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
