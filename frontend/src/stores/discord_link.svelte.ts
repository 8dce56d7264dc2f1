// The Discord account link as the Settings panel runs it. The core opens Discord's page and
// hands back the code with its PKCE verifier; the exchange for a token happens here, with no
// client secret, and the token is dropped once the user is known: only the id and name go to
// the core.

import { errorText, invoke, listen, type Unlisten } from '../bridge/client';
import type { DiscordOAuthCode, DiscordStatus } from '../bridge/social_records';

export type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

export const RESTART_LINK = 'Start the link again from this page.';

export const DISCORD_UNREACHABLE = 'Discord could not be reached.';

// This build has no Discord application id: neither presence nor the link can work.
export const DISCORD_NOT_CONFIGURED_PRESENCE = 'Discord is not configured in this build, so RUVO cannot show what you play there.';
export const DISCORD_NOT_CONFIGURED_LINK = 'Discord is not configured in this build, so no Discord account can be linked.';

// A request that never got an answer says so in words; the browser's own text says little.
async function ask(fetcher: Fetch, input: string, init?: RequestInit): Promise<Response> {
  try {
    return await fetcher(input, init);
  } catch {
    throw new Error(DISCORD_UNREACHABLE);
  }
}

interface DiscordUser {
  id: string;
  username: string;
}

async function exchangeCode(fetcher: Fetch, authorizeUrl: string, code: DiscordOAuthCode): Promise<string> {
  const authorize = new URL(authorizeUrl);
  const body = new URLSearchParams({
    client_id: authorize.searchParams.get('client_id') ?? '',
    grant_type: 'authorization_code',
    code: code.code,
    redirect_uri: code.redirect_uri,
    code_verifier: code.code_verifier,
  });
  const answer = await ask(fetcher, `${authorize.origin}/api/oauth2/token`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body,
  });
  if (!answer.ok) throw new Error(`Discord did not accept the authorization (HTTP ${answer.status}).`);
  const token = (await answer.json()) as { access_token?: unknown };
  if (typeof token.access_token !== 'string' || token.access_token === '') throw new Error('Discord sent no access token.');
  return token.access_token;
}

async function currentUser(fetcher: Fetch, authorizeUrl: string, accessToken: string): Promise<DiscordUser> {
  const answer = await ask(fetcher, `${new URL(authorizeUrl).origin}/api/users/@me`, {
    headers: { Authorization: `Bearer ${accessToken}` },
  });
  if (!answer.ok) throw new Error(`Discord did not tell who signed in (HTTP ${answer.status}).`);
  const user = (await answer.json()) as { id?: unknown; username?: unknown };
  if (typeof user.id !== 'string' || user.id.trim() === '') throw new Error('Discord sent no user id.');
  return { id: user.id, username: typeof user.username === 'string' ? user.username : '' };
}

export class DiscordLinkStore {
  status = $state<DiscordStatus | null>(null);
  // The authorize page's address while a link runs, for copying when no browser opened.
  authorizeUrl = $state<string | null>(null);
  // While the code is exchanged and the user read.
  busy = $state(false);
  error = $state<string | null>(null);

  private stops: Unlisten[] = [];
  private connection = 0;

  constructor(private fetcher: Fetch = (input, init) => fetch(input, init)) {}

  async connect(): Promise<void> {
    const connection = ++this.connection;
    await Promise.all([
      this.keep(
        connection,
        listen('discord-link-started', (url) => {
          this.authorizeUrl = url;
        }),
      ),
      this.keep(connection, listen('discord-oauth-code', (code) => void this.finish(code))),
      this.keep(
        connection,
        listen('discord-oauth-error', (text) => {
          this.error = text;
        }),
      ),
    ]);
    await this.load();
  }

  disconnect(): void {
    this.connection += 1;
    for (const stop of this.stops.splice(0)) stop();
  }

  // A panel left while the core was still confirming a listen lets go of it once confirmed.
  private async keep(connection: number, listening: Promise<Unlisten>): Promise<void> {
    const stop = await listening;
    if (connection === this.connection) this.stops.push(stop);
    else stop();
  }

  async load(): Promise<void> {
    try {
      this.status = await invoke('get_discord_status');
    } catch (failure) {
      this.error = errorText(failure);
    }
  }

  // Never locks the button: a tab closed without an answer must not leave the player stuck, and
  // a new start replaces the old one in the core anyway.
  async link(): Promise<void> {
    this.error = null;
    try {
      this.authorizeUrl = await invoke('start_discord_link');
    } catch (failure) {
      this.error = errorText(failure);
    }
  }

  async unlink(): Promise<void> {
    this.error = null;
    try {
      this.status = await invoke('unlink_discord');
    } catch (failure) {
      this.error = errorText(failure);
    }
  }

  private async finish(code: DiscordOAuthCode): Promise<void> {
    const started = this.authorizeUrl;
    // A code for a link this page did not start (it was reloaded since) has no verifier's origin.
    if (!started || new URL(started).searchParams.get('state') !== code.state) {
      this.error = RESTART_LINK;
      return;
    }
    this.busy = true;
    try {
      const token = await exchangeCode(this.fetcher, started, code);
      const user = await currentUser(this.fetcher, started, token);
      this.status = await invoke('complete_discord_link', { discordUserId: user.id, username: user.username });
      this.authorizeUrl = null;
      this.error = null;
    } catch (failure) {
      this.error = errorText(failure);
    } finally {
      this.busy = false;
    }
  }
}
