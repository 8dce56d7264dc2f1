// The game's side of the handshake tests, written by minecraft-protocol (npm):
//   node game_client.mjs frame <version> <host> <port> <next state>
//     prints the framed handshake packet the library's serializer writes, in hex;
//   node game_client.mjs join <version> <port> <host>
//     a client of the library logs in as "Steve" at 127.0.0.1:<port>, naming <host> in its
//     handshake; prints "uuid <offline uuid>" and exits once the other side closes;
//   node game_client.mjs ping <version> <port> <host>
//     asks for the status naming <host>; prints "status <json>" (the answer without the
//     library's own latency field);
//   node game_client.mjs play <version> <port> <host>
//     logs in as "Steve", prints "uuid <offline uuid>", chats "hello from Steve", prints
//     "chat <text>" for the server's answer, sends 2 MiB on the plugin channel "ruvo:bulk" and
//     prints "bulk-sent <sha256>", then "bulk-received <sha256>" once 2 MiB came back; exits then;
//   node game_client.mjs stay <version> <port> <host>
//     logs in as "Steve", prints "joined" once in play, and stays until its input closes.
// A "\0" in <host> stands for a NUL character, which a command line cannot carry.
// The package is resolved from the peers folder given in RUVO_TEST_PEERS_DIR.
import { createRequire } from 'node:module';

const require = createRequire(`${process.env.RUVO_TEST_PEERS_DIR}/`);
const mc = require('minecraft-protocol');
const { createFramer } = require('minecraft-protocol/src/transforms/framing');
const { createHash, randomBytes } = require('node:crypto');
const nbt = require('prismarine-nbt');
const minecraftData = require('minecraft-data');

const [mode, version, ...rest] = process.argv.slice(2).map((arg) => arg.replaceAll('\\0', '\0'));

function frame(host, port, nextState) {
  const serializer = mc.createSerializer({ state: 'handshaking', isServer: false, version });
  const framer = createFramer();
  serializer.pipe(framer);
  framer.on('data', (bytes) => {
    process.stdout.write(Buffer.from(bytes).toString('hex') + '\n');
    process.exit(0);
  });
  serializer.write({
    name: 'set_protocol',
    params: {
      protocolVersion: minecraftData(version).version.version,
      serverHost: host,
      serverPort: Number(port),
      nextState: Number(nextState),
    },
  });
}

function join(port, host) {
  const client = mc.createClient({
    host: '127.0.0.1', port: Number(port), fakeHost: host, username: 'Steve', auth: 'offline', version,
  });
  client.on('connect', () => process.stdout.write(`uuid ${client.uuid}\n`));
  client.on('error', () => {});
  client.on('end', () => process.exit(0));
}

async function ping(port, host) {
  try {
    const status = await mc.ping({ host: '127.0.0.1', port: Number(port), fakeHost: host, version, closeTimeout: 30000 });
    delete status.latency;
    process.stdout.write(`status ${JSON.stringify(status)}\n`);
    process.exit(0);
  } catch (error) {
    process.stderr.write(`ping failed: ${error?.message ?? error}\n`);
    process.exit(1);
  }
}

const bulkSize = 2 * 1024 * 1024;
const bulkChunk = 16 * 1024;

function textOf(content) {
  if (typeof content === 'string') return JSON.parse(content).text;
  return nbt.simplify(content).text;
}

function play(port, host) {
  const client = mc.createClient({
    host: '127.0.0.1', port: Number(port), fakeHost: host, username: 'Steve', auth: 'offline', version,
  });
  const received = createHash('sha256');
  let receivedSize = 0;
  client.on('login', () => {
    process.stdout.write(`uuid ${client.uuid}\n`);
    client.chat('hello from Steve');
  });
  client.on('system_chat', (packet) => {
    process.stdout.write(`chat ${textOf(packet.content)}\n`);
    const sent = createHash('sha256');
    for (let offset = 0; offset < bulkSize; offset += bulkChunk) {
      const chunk = randomBytes(bulkChunk);
      sent.update(chunk);
      client.write('custom_payload', { channel: 'ruvo:bulk', data: chunk });
    }
    process.stdout.write(`bulk-sent ${sent.digest('hex')}\n`);
  });
  client.on('custom_payload', (packet) => {
    if (packet.channel !== 'ruvo:bulk') return;
    received.update(packet.data);
    receivedSize += packet.data.length;
    if (receivedSize < bulkSize) return;
    process.stdout.write(`bulk-received ${received.digest('hex')}\n`);
    process.exit(0);
  });
  client.on('error', (error) => process.stderr.write(`client failed: ${error?.message ?? error}\n`));
  client.on('end', () => process.exit(3));
}

function stay(port, host) {
  const client = mc.createClient({
    host: '127.0.0.1', port: Number(port), fakeHost: host, username: 'Steve', auth: 'offline', version,
  });
  client.on('login', () => process.stdout.write('joined\n'));
  client.on('error', (error) => process.stderr.write(`client failed: ${error?.message ?? error}\n`));
  client.on('end', () => process.exit(3));
  process.stdin.on('end', () => process.exit(0));
  process.stdin.resume();
}

if (mode === 'frame') frame(...rest);
else if (mode === 'join') join(...rest);
else if (mode === 'ping') ping(...rest);
else if (mode === 'play') play(...rest);
else if (mode === 'stay') stay(...rest);
else {
  process.stderr.write(`unknown mode ${mode}\n`);
  process.exit(2);
}
