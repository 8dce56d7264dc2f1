// The overview shows only the end of the console: enough to see what the server does now.
export const overviewLineCount = 12;

export function lastLines(logs: readonly string[], count: number = overviewLineCount): string[] {
  return count <= 0 ? [] : logs.slice(-count);
}
