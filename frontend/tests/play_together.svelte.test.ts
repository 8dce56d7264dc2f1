import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import { OrderedSender } from '../src/lib/ordered_sender';
import { signalingUrl } from '../src/lib/play_together_service';
import {
  decodePeerMessage,
  encodePeerMessage,
  fromBase64,
  normalizeInviteCode,
  parseServiceMessage,
  toBase64,
} from '../src/lib/play_together_wire';
import type { SocketLike } from '../src/lib/signaling_connection';
import { PlayTogetherStore } from '../src/stores/play_together.svelte';
import { fakeBridge, settled } from './support/fake_bridge';

afterEach(() => useBridge(undefined));

describe('base64 of the byte events', () => {
  it('writes what Node writes, for every tail length and a full read', () => {
    for (const size of [0, 1, 2, 3, 4, 5, 6, 7, 12287, 12288, 12289, 65536]) {
      const bytes = Uint8Array.from({ length: size }, (_, i) => (i * 151 + 7) & 255);
      const text = toBase64(bytes);
      expect(text).toBe(btoa(Array.from(bytes, (byte) => String.fromCharCode(byte)).join('')));
      expect(fromBase64(text)).toEqual(bytes);
    }
    expect(toBase64(new Uint8Array(65536)).length).toBe(87384);
  });

  it.each([
    ['AA', 'padding missing'],
    ['AAA', 'padding missing'],
    ['AB==', 'unused bits set'],
    ['AAB=', 'unused bits set'],
    ['AA=A', 'padding inside'],
    ['A A=', 'a blank'],
    ['AA==\n', 'a line break'],
    ['AAAA\r\n', 'CR/LF'],
    ['AA\u0100=', 'a character beyond Latin-1'],
    ['-_==', 'the URL alphabet'],
  ])('refuses %j (%s)', (text) => {
    expect(fromBase64(text)).toBeNull();
  });

  it.each([
    ['', []],
    ['AA==', [0]],
    ['AAA=', [0, 0]],
    ['/+8=', [255, 239]],
  ])('reads %j', (text, bytes) => {
    expect(Array.from(fromBase64(text)!)).toEqual(bytes);
  });
});

describe('messages between the pages', () => {
  it('carries each kind through its binary form', () => {
    const bytes = Uint8Array.from([0, 1, 2, 255]);
    for (const message of [
      { kind: 'bytes', bytes },
      { kind: 'client-closed' },
      { kind: 'host-stopped', reason: 'minecraft_eof', after: 70000 },
    ] as const) {
      const wire = encodePeerMessage(message);
      expect(decodePeerMessage(wire.buffer)).toEqual(message);
    }
    expect(encodePeerMessage({ kind: 'bytes', bytes })[0]).toBe(1);
  });

  it.each([
    [[], 'empty'],
    [[9, 1], 'an unknown tag'],
    [[1], 'bytes without bytes'],
    [[2, 0], 'client-closed with a body'],
    [[3, 0, 0, 1], 'host-stopped without its count'],
  ])('drops %j (%s)', (wire) => {
    expect(decodePeerMessage(Uint8Array.from(wire))).toBeNull();
  });

  it('reads only the service messages it knows, with their fields', () => {
    expect(parseServiceMessage('{"type":"invite","code":"K7Q2-M9XD","extra":1}')).toEqual({ type: 'invite', code: 'K7Q2-M9XD' });
    expect(parseServiceMessage('{"type":"welcome"}')).toEqual({ type: 'welcome' });
    for (const text of ['', '[]', 'null', '{"type":"invite"}', '{"type":"invite","code":5}', '{"type":"toString"}', '{"code":"x"}']) {
      expect(parseServiceMessage(text)).toBeNull();
    }
  });

  it.each([
    ['k7q2-m9xd', 'K7Q2-M9XD'],
    [' K7Q2 M9XD ', 'K7Q2-M9XD'],
    ['K7Q2M9XD', 'K7Q2-M9XD'],
    ['K7Q2-M9X', null],
    ['K7Q2-M9XD1', null],
    ['K7Q2_M9XD', null],
  ])('reads the typed code %j as %j', (typed, code) => {
    expect(normalizeInviteCode(typed)).toBe(code);
  });

  it('takes a loopback service from session storage, nothing else', () => {
    const storage = (value: string | null) => ({ getItem: () => value });
    const configured = 'wss://signal.ruvohost.example';
    expect(signalingUrl(storage('ws://127.0.0.1:4000/play-together'), configured)).toBe('ws://127.0.0.1:4000/play-together');
    for (const value of [null, 'ws://example.com:4000/', 'wss://127.0.0.1.evil.net:1/', 'ws://127.0.0.1:4000/\nx', 'http://127.0.0.1:1/']) {
      expect(signalingUrl(storage(value), configured)).toBe('wss://signal.ruvohost.example/play-together');
    }
  });

  it('reaches the service the core names in the bridge, or none', () => {
    const empty = { getItem: () => null };
    const { bridge } = fakeBridge({});
    useBridge({ ...bridge, settings: { signaling: 'ws://127.0.0.1:4100' } });
    expect(signalingUrl(empty)).toBe('ws://127.0.0.1:4100/play-together');
    useBridge(bridge);
    expect(signalingUrl(empty)).toBe('');
  });
});

// A call that settles when the test says so.
function heldCall() {
  const calls: { bytes: number[]; release: () => void; fail: (value: unknown) => void }[] = [];
  let open = 0;
  let most = 0;
  const send = (bytes: Uint8Array) =>
    new Promise<void>((resolve, reject) => {
      open += 1;
      most = Math.max(most, open);
      calls.push({
        bytes: Array.from(bytes),
        release: () => {
          open -= 1;
          resolve();
        },
        fail: (value) => {
          open -= 1;
          reject(value);
        },
      });
    });
  return { calls, send, most: () => most };
}

describe('bytes to the core', () => {
  it('sends one call at a time, in order, merging what waited', async () => {
    const held = heldCall();
    const sender = new OrderedSender(held.send, () => {});
    sender.push(Uint8Array.of(1));
    sender.push(Uint8Array.of(2, 3));
    sender.push(Uint8Array.of(4));
    await settled();
    expect(held.calls.map((call) => call.bytes)).toEqual([[1]]);
    held.calls[0].release();
    await settled();
    expect(held.calls[1].bytes).toEqual([2, 3, 4]);
    sender.push(Uint8Array.of(5));
    held.calls[1].release();
    await settled();
    held.calls[2].release();
    await sender.flush();
    expect(held.calls.map((call) => call.bytes)).toEqual([[1], [2, 3, 4], [5]]);
    expect(held.most()).toBe(1);
  });

  it('keeps a batch within its limit, but never splits a list', async () => {
    const held = heldCall();
    const sender = new OrderedSender(held.send, () => {}, 3);
    for (const list of [[1], [2, 3], [4, 5, 6, 7], [8]]) sender.push(Uint8Array.from(list));
    for (let released = 0; released < 4; ++released) {
      await until(() => held.calls.length > released);
      held.calls[released].release();
    }
    await sender.flush();
    expect(held.calls.map((call) => call.bytes)).toEqual([[1], [2, 3], [4, 5, 6, 7], [8]]);
  });

  it('stops after a failed call: later bytes without the lost ones would damage the stream', async () => {
    const held = heldCall();
    const failures: unknown[] = [];
    const sender = new OrderedSender(held.send, (failure) => failures.push(failure));
    sender.push(Uint8Array.of(1));
    sender.push(Uint8Array.of(2));
    await settled();
    held.calls[0].fail('gone');
    await sender.flush();
    sender.push(Uint8Array.of(3));
    await sender.flush();
    expect(held.calls).toHaveLength(1);
    expect(failures).toEqual(['gone']);
  });
});

// The signalling service's side of one page's WebSocket.
class FakeSocket implements SocketLike {
  binaryType = 'blob';
  readyState = 0;
  sent: (string | number[])[] = [];
  closed = false;
  onopen: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: ((event: unknown) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  constructor(readonly url: string) {}
  send(data: string | Uint8Array) {
    this.sent.push(typeof data === 'string' ? data : Array.from(data));
  }
  close() {
    this.closed = true;
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.({});
  }
  text(message: object) {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
  binary(bytes: Uint8Array) {
    this.onmessage?.({ data: bytes.slice().buffer });
  }
  drop() {
    this.readyState = 3;
    this.onclose?.({});
  }
  texts() {
    return this.sent.filter((item) => typeof item === 'string').map((item) => JSON.parse(item as string));
  }
  binaries() {
    return this.sent.filter((item) => typeof item !== 'string') as number[][];
  }
}

const until = async (condition: () => boolean) => {
  for (let i = 0; i < 200 && !condition(); ++i) await settled();
  expect(condition()).toBe(true);
};

// A page with a fake core that records commands and emits in one list, in order.
function page() {
  const order: string[] = [];
  const listened: string[] = [];
  let listenedBeforeArming: string[] | null = null;
  const fake = fakeBridge({
    get_host_lan_port: () => ({ port: 40123 }),
    prepare_signaling_login: (args) => ({ username: 'Alex', server_id: `id-of-${(args as { challenge: string }).challenge}` }),
    start_host_tcp_proxy: () => {
      listenedBeforeArming ??= [...listened];
      order.push('start_host');
      return null;
    },
    stop_host_tcp_proxy: () => (order.push('stop_host'), null),
    start_guest_tcp_proxy: () => (order.push('start_guest'), null),
    stop_guest_tcp_proxy: () => (order.push('stop_guest'), null),
    get_guest_join_endpoint: () => ({ host: '127.0.0.1', port: 25566 }),
  });
  fake.bridge.emit = async (event, payload) => {
    order.push(`${event} ${Array.from(fromBase64((payload as { bytes: string }).bytes)!).join(',')}`);
    return null;
  };
  const listen = fake.bridge.listen;
  fake.bridge.listen = (event, callback) => {
    listened.push(event);
    return listen(event, callback);
  };
  useBridge(fake.bridge);
  let socket: FakeSocket | null = null;
  const store = new PlayTogetherStore({
    connect: (url) => (socket = new FakeSocket(url)),
    url: () => 'ws://127.0.0.1:1/play-together',
  });
  const core = (event: string, bytes: number[]) => fake.emit(event, { bytes: toBase64(Uint8Array.from(bytes)) });
  return {
    fake,
    order,
    store,
    socket: () => socket!,
    core,
    get listenedBeforeArming() {
      return listenedBeforeArming;
    },
  };
}

async function loggedIn(socket: () => FakeSocket | null) {
  await until(() => socket() !== null);
  socket()!.open();
  socket()!.text({ type: 'challenge', challenge: 'abc123' });
  await until(() => socket()!.texts().some((message) => message.type === 'login'));
  socket()!.text({ type: 'welcome' });
}

describe('the host page', () => {
  async function hosting(prepare: (p: ReturnType<typeof page>) => void = () => {}) {
    const p = page();
    prepare(p);
    await p.store.watch();
    const hosted = p.store.host();
    await loggedIn(p.socket);
    await until(() => p.socket().texts().some((message) => message.type === 'host'));
    p.socket().text({ type: 'invite', code: 'K7Q2-M9XD' });
    expect(await hosted).toBe(true);
    return p;
  }

  it('logs in with the join for the service’s challenge, shows the code and arms after listening', async () => {
    const p = await hosting();
    expect(p.socket().texts()[0]).toEqual({ type: 'login', username: 'Alex', server_id: 'id-of-abc123' });
    expect(p.store.code).toBe('K7Q2-M9XD');
    expect(p.store.phase).toBe('waiting');
    expect(p.store.lan?.port).toBe(40123);
    expect(p.order).toEqual(['start_host']);
    expect(p.listenedBeforeArming).toEqual(['minecraft-lan-opened', 'minecraft-bytes-to-tunnel', 'host-proxy-stopped']);
    p.socket().text({ type: 'paired', peer: 'Steve' });
    await until(() => p.store.phase === 'paired');
    expect(p.store.peer).toBe('Steve');
  });

  it('stops a proxy an earlier page left running, then arms its own', async () => {
    const p = await hosting(({ fake, order }) => {
      const start = fake.answers.start_host_tcp_proxy;
      let first = true;
      fake.answers.start_host_tcp_proxy = (args) => {
        if (!first) return start(args);
        first = false;
        order.push('refused');
        throw 'Host TCP proxy is already running';
      };
    });
    expect(p.order).toEqual(['refused', 'stop_host', 'start_host']);
    expect(p.store.phase).toBe('waiting');
    p.fake.emit('host-proxy-stopped', { reason: 'stopped' });
    expect(p.store.note).toBeNull();
  });

  it.each([
    ['before the service answered', false],
    ['while the proxy was starting', true],
  ])('leaves nothing running when cancelled %s', async (_, duringStart) => {
    const p = page();
    let release = () => {};
    const start = p.fake.answers.start_host_tcp_proxy;
    p.fake.answers.start_host_tcp_proxy = (args) => new Promise((resolve) => (release = () => resolve(start(args))));
    const hosted = p.store.host();
    if (duringStart) {
      await loggedIn(p.socket);
      await until(() => p.socket().texts().some((message) => message.type === 'host'));
      p.socket().text({ type: 'invite', code: 'K7Q2-M9XD' });
      await until(() => p.fake.named('start_host_tcp_proxy').length === 1);
    } else {
      await until(() => p.socket() !== null);
    }
    await p.store.leave();
    if (!duringStart) p.socket().drop(); // the browser reports the close it was asked for
    release();
    expect(await hosted).toBe(false);
    expect(p.store.role).toBe('none');
    expect(p.store.error).toBeNull();
    expect(p.socket().closed).toBe(true);
    const proxy = p.order.filter((entry) => entry.endsWith('_host'));
    expect(proxy.at(-1) ?? 'stop_host').toBe('stop_host');
    p.core('minecraft-bytes-to-tunnel', [1]);
    expect(p.socket().binaries()).toEqual([]);
  });

  it('carries bytes both ways in order, and arms again after the guest’s bytes when its game leaves', async () => {
    const p = await hosting();
    p.core('minecraft-bytes-to-tunnel', [7, 8]);
    p.core('minecraft-bytes-to-tunnel', [9]);
    expect(p.socket().binaries()).toEqual([[1, 7, 8], [1, 9]]);
    p.socket().binary(encodePeerMessage({ kind: 'bytes', bytes: Uint8Array.of(1, 2) }));
    p.socket().binary(encodePeerMessage({ kind: 'bytes', bytes: Uint8Array.of(3) }));
    p.socket().binary(encodePeerMessage({ kind: 'client-closed' }));
    p.socket().binary(encodePeerMessage({ kind: 'bytes', bytes: Uint8Array.of(4) }));
    await until(() => p.order.at(-1) === 'tunnel-bytes-to-minecraft 4');
    const rearm = p.order.indexOf('stop_host');
    const before = p.order.slice(1, rearm).map((entry) => entry.replace('tunnel-bytes-to-minecraft ', '')).join(',');
    expect(before).toBe('1,2,3');
    expect(p.order.slice(rearm)).toEqual(['stop_host', 'start_host', 'tunnel-bytes-to-minecraft 4']);
    // Its own stop of the re-arm is no news for the player.
    p.fake.emit('host-proxy-stopped', { reason: 'stopped' });
    expect(p.store.note).toBeNull();
  });

  it('tells the guest why the world connection ended', async () => {
    const p = await hosting();
    p.fake.emit('host-proxy-stopped', { reason: 'connect_failed' });
    expect(p.store.reason).toBe('connect_failed');
    expect(p.store.note).toContain('could not be reached');
    expect(decodePeerMessage(Uint8Array.from(p.socket().binaries().at(-1)!))).toEqual({
      kind: 'host-stopped',
      reason: 'connect_failed',
      after: 0,
    });
    p.socket().binary(encodePeerMessage({ kind: 'client-closed' }));
    await until(() => p.order.at(-1) === 'start_host');
    p.fake.emit('host-proxy-stopped', { reason: 'minecraft_eof' });
    expect(decodePeerMessage(Uint8Array.from(p.socket().binaries().at(-1)!))).toMatchObject({ after: 1 });
  });

  it('ends with the service: proxy stopped, listeners gone, the reason shown', async () => {
    const p = await hosting();
    p.socket().drop();
    await until(() => p.store.role === 'none');
    expect(p.store.error).toBe('The connection to the Play together service was lost.');
    await until(() => p.order.at(-1) === 'stop_host');
    p.core('minecraft-bytes-to-tunnel', [1]);
    expect(p.socket().binaries()).toEqual([]);
  });

  it('shows the service’s refusal of the login and leaves nothing armed', async () => {
    const p = page();
    const hosted = p.store.host();
    await until(() => p.socket() !== null);
    p.socket().open();
    p.socket().text({ type: 'challenge', challenge: 'abc' });
    await until(() => p.socket().texts().length > 0);
    p.socket().text({ type: 'error', message: 'Your Minecraft session could not be confirmed.' });
    expect(await hosted).toBe(false);
    expect(p.store.error).toBe('Your Minecraft session could not be confirmed.');
    expect(p.order).not.toContain('start_host');
    expect(p.socket().closed).toBe(true);
  });
});

describe('the guest page', () => {
  async function joined() {
    const p = page();
    p.store.codeInput = 'k7q2 m9xd';
    const joining = p.store.join();
    await loggedIn(p.socket);
    await until(() => p.socket().texts().some((message) => message.type === 'join'));
    expect(p.socket().texts().at(-1)).toEqual({ type: 'join', code: 'K7Q2-M9XD' });
    p.socket().text({ type: 'paired', peer: 'Alex' });
    expect(await joining).toBe(true);
    return p;
  }

  it('refuses a code of the wrong shape at its field without connecting', async () => {
    const p = page();
    p.store.codeInput = 'K7Q2';
    expect(await p.store.join()).toBe(false);
    expect(p.store.errorAt).toBe('code');
    expect(p.socket()).toBeNull();
    expect(p.fake.calls).toHaveLength(0);
  });

  it('starts the guest proxy once paired and shows where the game joins', async () => {
    const p = await joined();
    expect(p.order).toEqual(['start_guest']);
    expect(p.store.endpoint).toEqual({ host: '127.0.0.1', port: 25566 });
    p.core('guest-bytes-to-tunnel', [5]);
    p.fake.emit('guest-proxy-client-closed', { reason: 'client_eof' });
    expect(p.socket().binaries()).toEqual([[1, 5], [2]]);
  });

  it('refuses an unknown code with the service’s words', async () => {
    const p = page();
    p.store.codeInput = 'AAAA-BBBB';
    const joining = p.store.join();
    await loggedIn(p.socket);
    await until(() => p.socket().texts().some((message) => message.type === 'join'));
    p.socket().text({ type: 'error', message: 'No game is waiting under that invite code.' });
    expect(await joining).toBe(false);
    expect(p.store.error).toBe('No game is waiting under that invite code.');
    expect(p.store.role).toBe('none');
  });

  it('drops its game client when the host’s side ends, saying so before the next client can send', async () => {
    const p = await joined();
    p.socket().binary(encodePeerMessage({ kind: 'bytes', bytes: Uint8Array.of(6) }));
    p.socket().binary(encodePeerMessage({ kind: 'host-stopped', reason: 'connect_failed', after: 0 }));
    await until(() => p.order.length >= 4);
    expect(p.order).toEqual(['start_guest', 'tunnel-bytes-to-guest 6', 'stop_guest', 'start_guest']);
    expect(p.socket().binaries()).toEqual([[2]]);
    expect(p.store.note).toBe('Your friend’s world could not be reached. Join again from Multiplayer.');
  });

  it.each([
    ['the world closed the connection, which the game client hears by itself', 'minecraft_eof', false],
    ['the stop crossed the client-closed of a client that had left already', 'connect_failed', true],
  ])('leaves its next client alone when %s', async (_, reason, clientLeft) => {
    const p = await joined();
    if (clientLeft) p.fake.emit('guest-proxy-client-closed', { reason: 'client_eof' });
    p.socket().binary(encodePeerMessage({ kind: 'host-stopped', reason, after: 0 }));
    p.core('guest-bytes-to-tunnel', [7]);
    for (let i = 0; i < 20; ++i) await settled();
    expect(p.order).toEqual(['start_guest']);
    expect(p.store.note).toBeNull();
    expect(p.socket().binaries()).toEqual(clientLeft ? [[2], [1, 7]] : [[1, 7]]);
  });

  it('ends with a sentence when its port stops taking games', async () => {
    const p = await joined();
    p.fake.emit('guest-proxy-stopped', { reason: 'accept_failed' });
    await until(() => p.store.role === 'none');
    expect(p.store.error).toBe('The join port stopped taking games. Join again.');
    expect(p.store.reason).toBe('accept_failed');
    expect(p.store.note).toBeNull();
    expect(p.socket().closed).toBe(true);
  });

  it('ends when the host stops sharing', async () => {
    const p = await joined();
    p.socket().text({ type: 'peer-left' });
    await until(() => p.store.role === 'none');
    expect(p.store.note).toBe('Your friend stopped sharing the world.');
    await until(() => p.order.at(-1) === 'stop_guest');
  });
});
