// Turns whatever a command refused with into a sentence a player can act on. The core's texts are
// written for the log: they carry addresses, system error numbers and library wording. The sentence
// never shows those; the raw text stays available as details for a bug report.

import { CommandError, errorText } from '../bridge/client';

export interface PresentedError {
  sentence: string;
  details: string | null;
}

interface Kind {
  matches: RegExp;
  sentence: string;
  // A refusal by a service with a status is readable as the core words it ("Profile fetch failed
  // (503 Service Unavailable)"); only a text with raw shapes in it is replaced.
  onlyRaw?: boolean;
}

const unreachable: Kind = {
  matches: /could not resolve|couldn't resolve|name or service not known|temporary failure in name resolution|network is unreachable|no route to host|connection refused|failed to connect|os error (101|110|111|113)\b|(connect|connection|operation|read) timed out|connecting to .* timed out|timeout was reached|could not connect|couldn't connect|connection reset|failed to fetch|networkerror|err_(name_not_resolved|connection_\w+|address_unreachable|internet_disconnected|timed_out|network_changed)\b/i,
  sentence: 'The server could not be reached. Check the internet connection and try again.',
};

// Checked in order: the first kind whose pattern matches the raw text gives the sentence.
const kinds: readonly Kind[] = [
  unreachable,
  {
    matches: /transfer closed with \d+ bytes? remaining|partial file|unexpected eof/i,
    sentence: 'The download broke off before it was complete. Check the internet connection and try again.',
  },
  {
    matches: /\b(SSL|TLS)\b|certificate (verify|problem|has expired)/i,
    sentence: 'The connection to the server could not be made secure. Check the system time and try again.',
  },
  {
    matches: /\b429\b|too many requests/i,
    sentence: 'The server is busy with too many requests. Wait a minute and try again.',
    onlyRaw: true,
  },
  {
    matches: /\b(HTTP|status:?)\s*\(?(5\d\d)\b|\b(5\d\d) (internal server error|bad gateway|service unavailable|gateway timeout)/i,
    sentence: 'The server had a problem answering. Try again later.',
    onlyRaw: true,
  },
  {
    matches: /\b(HTTP|status:?)\s*\(?(401|403)\b|unauthori[sz]ed|forbidden/i,
    sentence: 'The server refused the request. Sign in again, or try again later.',
    onlyRaw: true,
  },
  {
    matches: /no space left|os error 28\b|disk full|quota exceeded/i,
    sentence: 'The disk is full. Free some space and try again.',
  },
  {
    matches: /permission denied|access is denied|os error (1|13)\b|operation not permitted/i,
    sentence: 'RUVO was not allowed to use a file or folder. Check that it is not locked or read-only.',
  },
  {
    matches: /read-only file system|os error 30\b/i,
    sentence: 'The folder is read-only. Choose another folder or change its permissions.',
  },
  {
    matches: /no such file or directory|os error 2\b|cannot find the (file|path)/i,
    sentence: 'A file or folder RUVO needed was not found.',
  },
  {
    matches: /bridge is not available/i,
    sentence: 'This page is not connected to the launcher. Restart RUVO.',
  },
  {
    matches: /invalid type:|missing field|unknown variant|expected (u\d+|i\d+|a string|a map|a sequence)|parse error|unexpected (token|end of)/i,
    sentence: 'RUVO received an answer it could not understand. Try again.',
  },
];

const fallback = 'Something went wrong. The details below say what happened.';

// Shapes a player must not read: addresses with a port or scheme, system error numbers, code names.
const rawShapes: readonly RegExp[] = [
  /\bos error \d+\b/i,
  /\bhttps?:\/\/\S+/i,
  /\b[\w.-]+\.[a-z]{2,}:\d+\b/i,
  /\bRequest to\b/,
  /\b\w+::\w+/,
  /\b[A-Z][a-z]+[A-Z]\w*(Error|Exception)\b/,
  /\b(TypeError|RangeError|SyntaxError|ReferenceError)\b/,
  /\b[A-Z]+_[A-Z_]+\b/,
];

export function hasRawShape(text: string): boolean {
  return rawShapes.some((shape) => shape.test(text));
}

function rawText(raw: unknown): string {
  if (raw instanceof CommandError) return raw.text;
  if (raw === null || raw === undefined) return '';
  return errorText(raw).trim();
}

function asSentence(text: string): string {
  const first = text.charAt(0).toUpperCase() + text.slice(1);
  return /[.!?]$/.test(first) ? first : `${first}.`;
}

// Whether the refusal says that a server could not be reached at all (no answer, no name).
export function isUnreachable(raw: unknown): boolean {
  return unreachable.matches.test(rawText(raw));
}

// The sentence for a service of the maker's that gave no answer, naming it ("the version list").
export function unreachableSentence(service: string): string {
  return `${service.charAt(0).toUpperCase()}${service.slice(1)} could not be reached. Check the internet connection and try again later.`;
}

export function presentError(raw: unknown): PresentedError {
  const text = rawText(raw);
  if (text === '') return { sentence: fallback, details: null };
  // A text written for players (no raw shapes, a single line) is already the sentence.
  const plain = !hasRawShape(text) && !text.includes('\n');
  const kind = kinds.find((entry) => entry.matches.test(text) && !(plain && entry.onlyRaw));
  if (!kind && plain) return { sentence: asSentence(text), details: null };
  return { sentence: kind?.sentence ?? fallback, details: text };
}
