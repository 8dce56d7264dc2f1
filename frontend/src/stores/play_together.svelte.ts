// "Play together": a world opened to LAN on the host's machine, joined by a friend's game client
// on another. The core's two proxies turn the game's TCP bytes into events; this store carries
// those events between the two pages through the signalling service, in order, and keeps both
// proxies in step: when the guest's game leaves, the host arms again for the next join; when the
// host's proxy ends, the guest drops its game client so the next join starts clean.

import { emitToCore, errorText, invoke, listen, type Unlisten } from '../bridge/client';
import type { GuestJoinEndpoint } from '../bridge/play_together_records';
import { OrderedSender } from '../lib/ordered_sender';
import { signalingUrl } from '../lib/play_together_service';
import { guestStopText, hostStopText } from '../lib/play_together_texts';
import { fromBase64, normalizeInviteCode, toBase64, type PeerMessage } from '../lib/play_together_wire';
import { browserSocket, SignalingConnection, type SocketFactory, type SocketLike } from '../lib/signaling_connection';

export type Role = 'none' | 'host' | 'guest';
export type Phase = 'idle' | 'connecting' | 'waiting' | 'paired';

export interface PlayTogetherOptions {
  connect: SocketFactory;
  url: () => string;
}

export class PlayTogetherStore {
  lan = $state<{ port: number; world: string | null } | null>(null);
  role = $state<Role>('none');
  phase = $state<Phase>('idle');
  code = $state<string | null>(null);
  peer = $state<string | null>(null);
  endpoint = $state<GuestJoinEndpoint | null>(null);
  codeInput = $state('');
  // What happened last, for the player: a stop reason, a friend who left.
  note = $state<string | null>(null);
  // The last stop reason as the core named it.
  reason = $state<string | null>(null);
  error = $state<string | null>(null);
  errorAt = $state<string | null>(null);

  #options: PlayTogetherOptions;
  #watching: Promise<void> | null = null;
  // Counts sessions begun and ended: an attempt whose number is no longer current was cancelled
  // meanwhile and undoes what it made.
  #session = 0;
  #opening: SocketLike | null = null;
  #connection: SignalingConnection | null = null;
  #sender: OrderedSender | null = null;
  #unlisten: Unlisten[] = [];
  // "stopped" events this page asked for itself (a re-arm, leaving), which are not news.
  #ownStops = 0;
  // Game clients that left: taken by the host, sent by the guest. A host stop names the count
  // it had, so a guest whose client left meanwhile leaves its next client alone.
  #clientsClosed = 0;

  constructor(options: Partial<PlayTogetherOptions> = {}) {
    this.#options = { connect: options.connect ?? browserSocket, url: options.url ?? (() => signalingUrl()) };
  }

  // Whether a world is open to LAN, now and from each report of the game. Once per page.
  watch(): Promise<void> {
    this.#watching ??= (async () => {
      try {
        const stored = await invoke('get_host_lan_port');
        if (stored && !this.lan) this.lan = { port: stored.port, world: null };
        await listen('minecraft-lan-opened', (payload) => (this.lan = { port: payload.port, world: payload.world_name }));
      } catch {
        // Without the port the host offers nothing until the game reports a LAN world.
      }
    })();
    return this.#watching;
  }

  // Host: a code for the friend, and the host proxy armed for their first bytes.
  async host(): Promise<boolean> {
    if (this.role !== 'none') return false;
    const session = this.#begin('host');
    try {
      const connection = await this.#open(session);
      this.#sender = this.#makeSender('tunnel-bytes-to-minecraft');
      await this.#listen(session, 'minecraft-bytes-to-tunnel', (payload) => this.#forward(payload.bytes));
      await this.#listen(session, 'host-proxy-stopped', (payload) => this.#hostProxyStopped(payload.reason));
      connection.attach({
        peer: (message) => this.#hostReceived(message),
        paired: (peer) => {
          this.peer = peer;
          this.phase = 'paired';
          this.note = null;
        },
        peerLeft: () => this.#friendLeft(),
        closed: (text) => this.#lost(text),
      });
      const code = await connection.host();
      this.#check(session);
      this.code = code;
      await this.#startProxy(session, 'host');
      if (this.phase === 'connecting') this.phase = 'waiting';
      return true;
    } catch (failure) {
      if (session === this.#session) await this.#end(errorText(failure));
      return false;
    }
  }

  // Guest: paired with the host under the typed code, and the guest proxy listening.
  async join(): Promise<boolean> {
    if (this.role !== 'none') return false;
    const code = normalizeInviteCode(this.codeInput);
    if (!code) {
      this.error = 'Type the invite code your friend sees, eight letters and digits like K7Q2-M9XD.';
      this.errorAt = 'code';
      return false;
    }
    const session = this.#begin('guest');
    try {
      const connection = await this.#open(session);
      this.#sender = this.#makeSender('tunnel-bytes-to-guest');
      await this.#listen(session, 'guest-bytes-to-tunnel', (payload) => this.#forward(payload.bytes));
      await this.#listen(session, 'guest-proxy-client-closed', () => this.#clientLeft());
      await this.#listen(session, 'guest-proxy-stopped', (payload) => this.#guestProxyStopped(payload.reason));
      connection.attach({
        peer: (message) => this.#guestReceived(message),
        paired: () => {},
        peerLeft: () => this.#end(null, 'Your friend stopped sharing the world.'),
        closed: (text) => this.#lost(text),
      });
      const peer = await connection.join(code);
      this.#check(session);
      this.peer = peer;
      this.code = code;
      await this.#startProxy(session, 'guest');
      const endpoint = await invoke('get_guest_join_endpoint');
      this.#check(session);
      this.endpoint = endpoint;
      this.phase = 'paired';
      return true;
    } catch (failure) {
      if (session === this.#session) await this.#end(errorText(failure));
      return false;
    }
  }

  async leave(): Promise<void> {
    await this.#end(null);
  }

  #begin(role: Role): number {
    this.role = role;
    this.phase = 'connecting';
    this.error = null;
    this.errorAt = null;
    this.note = null;
    this.reason = null;
    this.#ownStops = 0;
    this.#clientsClosed = 0;
    return ++this.#session;
  }

  #check(session: number): void {
    if (session !== this.#session) throw new Error('cancelled');
  }

  async #open(session: number): Promise<SignalingConnection> {
    const connection = await SignalingConnection.open(
      this.#options.url(),
      (challenge) => invoke('prepare_signaling_login', { challenge }),
      (url) => (this.#opening = this.#options.connect(url)),
    );
    this.#opening = null;
    if (session !== this.#session) {
      connection.close();
      this.#check(session);
    }
    this.#connection = connection;
    return connection;
  }

  #makeSender(event: 'tunnel-bytes-to-minecraft' | 'tunnel-bytes-to-guest'): OrderedSender {
    return new OrderedSender(
      (bytes) => emitToCore(event, { bytes: toBase64(bytes) }),
      (failure) => void this.#end(`The game’s bytes could not be handed to the launcher: ${errorText(failure)}`),
    );
  }

  async #listen<E extends 'minecraft-bytes-to-tunnel' | 'host-proxy-stopped' | 'guest-bytes-to-tunnel' | 'guest-proxy-client-closed' | 'guest-proxy-stopped'>(
    session: number,
    event: E,
    handler: Parameters<typeof listen<E>>[1],
  ): Promise<void> {
    const stop = await listen(event, handler);
    if (session !== this.#session) stop();
    this.#check(session);
    this.#unlisten.push(stop);
  }

  // The core's bytes for the other player, in the order the events came.
  #forward(base64: string): void {
    const bytes = fromBase64(base64);
    if (bytes && bytes.length > 0) this.#connection?.send({ kind: 'bytes', bytes });
  }

  async #hostReceived(message: PeerMessage): Promise<void> {
    if (message.kind === 'bytes') {
      this.#sender?.push(message.bytes);
    } else if (message.kind === 'client-closed') {
      // The friend's game left: its last bytes first, then a fresh connection for the next join.
      this.#clientsClosed += 1;
      await this.#sender?.flush();
      await this.#rearm();
    }
  }

  // A proxy an earlier page left running (the page was reloaded) is stopped first: this page
  // would never hear its session's events.
  async #startProxy(session: number, side: 'host' | 'guest'): Promise<void> {
    const start = side === 'host' ? 'start_host_tcp_proxy' : 'start_guest_tcp_proxy';
    const stop = side === 'host' ? 'stop_host_tcp_proxy' : 'stop_guest_tcp_proxy';
    try {
      await invoke(start);
    } catch (failure) {
      if (!errorText(failure).endsWith(' TCP proxy is already running')) throw failure;
      this.#ownStops += 1;
      await invoke(stop);
      await invoke(start);
    }
    // Left while it started: nothing may keep running for a session that is gone.
    if (session !== this.#session) await invoke(stop).catch(() => {});
    this.#check(session);
  }

  async #rearm(): Promise<void> {
    if (this.role !== 'host') return;
    this.#ownStops += 1;
    try {
      await invoke('stop_host_tcp_proxy');
      await invoke('start_host_tcp_proxy');
    } catch (failure) {
      this.error = errorText(failure);
      this.errorAt = null;
    }
  }

  #hostProxyStopped(reason: string): void {
    if (reason === 'stopped' && this.#ownStops > 0) {
      this.#ownStops -= 1;
      return;
    }
    this.reason = reason;
    this.note = hostStopText(reason);
    // The guest drops its game client and says so, which arms this side again.
    this.#connection?.send({ kind: 'host-stopped', reason, after: this.#clientsClosed });
  }

  async #friendLeft(): Promise<void> {
    this.peer = null;
    this.phase = 'waiting';
    this.note = 'Your friend left. The code still works for the next join.';
    await this.#sender?.flush();
    await this.#rearm();
  }

  async #guestReceived(message: PeerMessage): Promise<void> {
    if (message.kind === 'bytes') {
      this.#sender?.push(message.bytes);
    } else if (message.kind === 'host-stopped') {
      // About a client that has left already: the host arms again for the next one by itself.
      // The world closing the connection is the ordinary end of one; the game client hears it
      // and leaves by itself. Otherwise it would wait for bytes that never come.
      if (message.after < this.#clientsClosed || message.reason === 'minecraft_eof') return;
      this.reason = message.reason;
      this.note = guestStopText(message.reason);
      await this.#sender?.flush();
      this.#ownStops += 1;
      try {
        await invoke('stop_guest_tcp_proxy');
        // Before the next game client can send anything.
        this.#clientLeft();
        await invoke('start_guest_tcp_proxy');
        this.endpoint = await invoke('get_guest_join_endpoint');
      } catch (failure) {
        this.error = errorText(failure);
        this.errorAt = null;
      }
    }
  }

  #clientLeft(): void {
    this.#clientsClosed += 1;
    this.#connection?.send({ kind: 'client-closed' });
  }

  #guestProxyStopped(reason: string): void {
    if (reason === 'stopped' && this.#ownStops > 0) {
      this.#ownStops -= 1;
      return;
    }
    this.reason = reason;
    if (reason === 'accept_failed') void this.#end('The join port stopped taking games. Join again.');
    else void this.#end(null, 'The join port was closed.');
  }

  async #lost(text: string): Promise<void> {
    await this.#end(text);
  }

  // Back to idle, however the session ended: listeners, carrier and proxy go.
  async #end(error: string | null, note: string | null = null): Promise<void> {
    const role = this.role;
    if (role === 'none') return;
    this.#session += 1;
    this.#opening?.close();
    this.#opening = null;
    const unlisten = this.#unlisten;
    this.#unlisten = [];
    unlisten.forEach((stop) => stop());
    this.#sender?.stop();
    this.#sender = null;
    this.#connection?.close();
    this.#connection = null;
    this.role = 'none';
    this.phase = 'idle';
    this.code = null;
    this.peer = null;
    this.endpoint = null;
    if (note) this.note = note;
    this.error = error;
    this.errorAt = null;
    try {
      await invoke(role === 'host' ? 'stop_host_tcp_proxy' : 'stop_guest_tcp_proxy');
    } catch {
      // Nothing ran, or the core has gone; either way nothing is left to stop.
    }
  }
}

export const playTogether = new PlayTogetherStore();
