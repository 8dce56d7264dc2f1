import { describe, expect, it } from 'vitest';
import { render } from 'svelte/server';
import { CommandError } from '../src/bridge/client';
import ErrorNote from '../src/components/ErrorNote.svelte';
import { hasRawShape, presentError } from '../src/lib/errors';

const unreachable = 'The server could not be reached. Check the internet connection and try again.';

describe('presentError', () => {
  it.each([
    [
      'Version catalog request failed: Request to https://api.ruvo.example:443 failed: Could not resolve host: api.ruvo.example',
      unreachable,
    ],
    ['Download failed: Connection refused (os error 111)', unreachable],
    [
      'Request to https://piston-data.mojang.com:443 failed: transfer closed with 3949 bytes remaining to read',
      'The download broke off before it was complete. Check the internet connection and try again.',
    ],
    ['Connecting to auth.ruvo.example:443 timed out after 10 s.', unreachable],
    ['The sign-in page could not be loaded: net::ERR_NAME_NOT_RESOLVED', unreachable],
    ['The sign-in page could not be loaded: Error resolving “login.live.com”: Name or service not known', unreachable],
    ['Request to https://a.example:443/login failed: 429 Too Many Requests', 'The server is busy with too many requests. Wait a minute and try again.'],
    ['Request to https://a.example:443/x failed: HTTP 503', 'The server had a problem answering. Try again later.'],
    ['Profile fetch failed (HTTP 401): Request to https://a.example:443/p', 'The server refused the request. Sign in again, or try again later.'],
    ['The update could not be written: No space left on device (os error 28)', 'The disk is full. Free some space and try again.'],
    ['Permission denied (os error 13)', 'RUVO was not allowed to use a file or folder. Check that it is not locked or read-only.'],
    ['open /x/y.jar: No such file or directory (os error 2)', 'A file or folder RUVO needed was not found.'],
    ['invalid type: string "x", expected u32 for `ram_gb`', 'RUVO received an answer it could not understand. Try again.'],
    ['std::filesystem::filesystem_error thrown', 'Something went wrong. The details below say what happened.'],
    ['LAUNCH_CANCELLED', 'Something went wrong. The details below say what happened.'],
  ])('%s', (raw, sentence) => {
    const presented = presentError(raw);
    expect(presented.sentence).toBe(sentence);
    expect(presented.details).toBe(raw);
    expect(hasRawShape(presented.sentence)).toBe(false);
  });

  it('keeps a text written for players as the sentence, with no details', () => {
    expect(presentError('That folder is already in the list.')).toEqual({ sentence: 'That folder is already in the list.', details: null });
    expect(presentError('the name is empty')).toEqual({ sentence: 'The name is empty.', details: null });
    // A service's status, worded by the core without addresses, is readable as it is.
    expect(presentError('Profile fetch failed (503 Service Unavailable)').details).toBeNull();
  });

  it('reads refusals of every form the bridge hands over', () => {
    const raw = 'Request to https://h.example:8443/x failed: Could not resolve host: h.example';
    const forms = [raw, new CommandError('fetch', raw), new Error(raw), { message: raw, analysis: {} }];
    for (const form of forms) expect(presentError(form)).toEqual({ sentence: unreachable, details: raw });
  });

  it('says something even for an empty or odd refusal', () => {
    for (const odd of ['', null, undefined, '   ']) expect(presentError(odd).sentence).not.toBe('');
    expect(presentError(42).sentence).toBe('42.');
  });
});

describe('ErrorNote', () => {
  it('renders nothing without an error', () => {
    expect(render(ErrorNote, { props: { error: null } }).body).not.toContain('error-note');
  });

  it('shows the sentence, folds the raw text away and offers a retry only when asked', () => {
    const raw = 'Request to https://api.ruvo.example:443 failed: Could not resolve host: api.ruvo.example';
    const plain = render(ErrorNote, { props: { error: raw } }).body;
    expect(plain).toContain(unreachable);
    expect(plain).toMatch(/<details[^>]*>\s*<summary[^>]*>Details<\/summary>\s*<pre[^>]*>Request to https:\/\/api\.ruvo\.example:443/);
    expect(plain).not.toContain('<button');
    const retried = render(ErrorNote, { props: { error: raw, onRetry: () => {} } }).body;
    expect(retried).toContain('Try again</button>');
  });

  it("puts the screen's own sentence first and keeps what the presenter would have said", () => {
    const own = 'The version list could not be loaded.';
    const raw = render(ErrorNote, { props: { error: 'Could not resolve host: api.ruvo.example', sentence: own } }).body;
    expect(raw).toContain(own);
    expect(raw).toMatch(/<pre[^>]*>Could not resolve host: api\.ruvo\.example<\/pre>/);
    const plain = render(ErrorNote, { props: { error: 'The folder is gone.', sentence: own } }).body;
    expect(plain).toMatch(/<pre[^>]*>The folder is gone\.<\/pre>/);
  });

  it.each([
    ['Manifest request failed: Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn\'t connect to server', 'The update service could not be reached.'],
    ['Could not resolve host: update.ruvo.example', 'The update service could not be reached.'],
    // An answer came: the service was reached, so the presenter's or the screen's words stand.
    ['Request to https://update.ruvo.example:443/x failed: HTTP 503', 'The server had a problem answering.'],
    ['No update channel is configured.', 'No update channel is configured.'],
  ])('names the service only when it was not reached: %s', (error, words) => {
    const body = render(ErrorNote, { props: { error, service: 'the update service' } }).body;
    expect(body).toContain(words);
  });
});
