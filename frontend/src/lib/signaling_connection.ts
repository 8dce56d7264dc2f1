// One player's WebSocket to the signalling service: the login (the service's challenge answered
// with a Minecraft session join), then hosting under an invite code or joining one, then the
// other player's messages, handled one after the other in the order they came.

import type { SignalingLogin } from '../bridge/play_together_records';
import {
  decodePeerMessage,
  encodePeerMessage,
  parseServiceMessage,
  type ClientMessage,
  type PeerMessage,
  type ServiceMessage,
} from './play_together_wire';

// What the page needs of a WebSocket; tests hand in their own.
export interface SocketLike {
  binaryType: string;
  readonly readyState: number;
  send(data: string | Uint8Array<ArrayBuffer>): void;
  close(code?: number, reason?: string): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
}
export type SocketFactory = (url: string) => SocketLike;

export const browserSocket: SocketFactory = (url) => new WebSocket(url) as unknown as SocketLike;

const OPEN = 1;
const lostText = 'The connection to the Play together service was lost.';

export interface SignalingHandlers {
  // Awaited before the next message is handled.
  peer(message: PeerMessage): void | Promise<void>;
  paired(peer: string): void;
  peerLeft(): void;
  // The connection ended without close() (service gone, refused, network); `message` says why.
  closed(message: string): void;
}

type Waiter = { types: ServiceMessage['type'][]; resolve: (message: ServiceMessage) => void; reject: (failure: Error) => void };

export class SignalingConnection {
  #socket: SocketLike;
  #handlers: SignalingHandlers | null = null;
  #waiter: Waiter | null = null;
  #early: ServiceMessage[] = [];
  #chain: Promise<void> = Promise.resolve();
  #ended = false;

  private constructor(socket: SocketLike) {
    this.#socket = socket;
    socket.binaryType = 'arraybuffer';
    socket.onmessage = (event) => this.#received(event.data);
    socket.onclose = () => this.#lost(lostText);
    socket.onerror = () => this.#lost(lostText);
  }

  // Connects and logs in; fails with a sentence for the player.
  static async open(url: string, login: (challenge: string) => Promise<SignalingLogin>, connect: SocketFactory = browserSocket) {
    let socket: SocketLike;
    try {
      socket = connect(url);
    } catch {
      throw new Error('The Play together service could not be reached.');
    }
    const connection = new SignalingConnection(socket);
    try {
      await new Promise<void>((resolve, reject) => {
        socket.onopen = () => {
          connection.#waiter = null;
          resolve();
        };
        connection.#waiter = { types: [], resolve: () => {}, reject };
      });
      const challenge = await connection.#next(['challenge']);
      const pair = await login((challenge as { challenge: string }).challenge);
      connection.#write({ type: 'login', username: pair.username, server_id: pair.server_id });
      await connection.#next(['welcome']);
    } catch (failure) {
      connection.close();
      throw failure instanceof Error && failure.message !== lostText
        ? failure
        : new Error('The Play together service could not be reached.');
    }
    return connection;
  }

  // From here on the handlers get what the service and the other player send.
  attach(handlers: SignalingHandlers): void {
    this.#handlers = handlers;
  }

  // The invite code the friend types.
  async host(): Promise<string> {
    this.#write({ type: 'host' });
    return ((await this.#next(['invite'])) as { code: string }).code;
  }

  // The host's player name once paired.
  async join(code: string): Promise<string> {
    this.#write({ type: 'join', code });
    return ((await this.#next(['paired'])) as { peer: string }).peer;
  }

  send(message: PeerMessage): void {
    if (!this.#ended && this.#socket.readyState === OPEN) this.#socket.send(encodePeerMessage(message));
  }

  // Settles once every message received so far was handled.
  settled(): Promise<void> {
    return this.#chain;
  }

  close(): void {
    if (this.#ended) return;
    this.#ended = true;
    this.#waiter?.reject(new Error(lostText));
    this.#waiter = null;
    this.#socket.close(1000, 'left');
  }

  #write(message: ClientMessage): void {
    if (this.#ended || this.#socket.readyState !== OPEN) throw new Error(lostText);
    this.#socket.send(JSON.stringify(message));
  }

  #next(types: ServiceMessage['type'][]): Promise<ServiceMessage> {
    const early = this.#early.findIndex((message) => types.includes(message.type) || message.type === 'error');
    if (early >= 0) {
      const [message] = this.#early.splice(early, 1);
      return message.type === 'error' ? Promise.reject(new Error(message.message)) : Promise.resolve(message);
    }
    return new Promise((resolve, reject) => {
      this.#waiter = { types, resolve, reject };
    });
  }

  #received(data: unknown): void {
    if (this.#ended) return;
    if (typeof data === 'string') {
      const message = parseServiceMessage(data);
      if (message) this.#control(message);
      return;
    }
    if (!(data instanceof ArrayBuffer)) return;
    const message = decodePeerMessage(data);
    const handlers = this.#handlers;
    if (!message || !handlers) return;
    this.#chain = this.#chain.then(() => handlers.peer(message)).catch((failure) => console.error(failure));
  }

  #control(message: ServiceMessage): void {
    const waiter = this.#waiter;
    if (waiter && (waiter.types.includes(message.type) || message.type === 'error')) {
      this.#waiter = null;
      if (message.type === 'error') waiter.reject(new Error(message.message));
      else waiter.resolve(message);
      return;
    }
    if (message.type === 'paired' && this.#handlers) {
      const peer = message.peer;
      // After what the earlier messages asked for.
      this.#chain = this.#chain.then(() => this.#handlers?.paired(peer));
    } else if (message.type === 'peer-left' && this.#handlers) {
      this.#chain = this.#chain.then(() => this.#handlers?.peerLeft());
    } else if (message.type === 'error' && this.#handlers) {
      const text = message.message;
      this.#ended = true;
      this.#socket.close(1000, 'error');
      this.#chain = this.#chain.then(() => this.#handlers?.closed(text));
    } else {
      this.#early.push(message);
    }
  }

  #lost(text: string): void {
    if (this.#ended) return;
    this.#ended = true;
    const waiter = this.#waiter;
    this.#waiter = null;
    waiter?.reject(new Error(text));
    const handlers = this.#handlers;
    if (handlers) this.#chain = this.#chain.then(() => handlers.closed(text));
  }
}
