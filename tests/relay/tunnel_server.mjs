// The local server behind the tunnel in the tests: a server of minecraft-protocol (npm), offline,
// 1.20.4, on 127.0.0.1 at a free port. It journals on standard output, one line each:
//   listening <port>
//   handshake <hex>        the raw handshake packet of every connection, as received
//   status <json>          the status answer it serves, as sent
//   login <name> <uuid>    every player that joins
//   chat <text>            every chat message it receives; it answers with "hello from server"
//   bulk-received <sha256> once 2 MiB of plugin-channel data came in; it then sends 2 MiB back
//   bulk-sent <sha256>
// It ends when its standard input closes.
import { createRequire } from 'node:module';
import { createHash, randomBytes } from 'node:crypto';

const require = createRequire(`${process.env.RUVO_TEST_PEERS_DIR}/`);
const mc = require('minecraft-protocol');
const nbt = require('prismarine-nbt');
const version = '1.20.4';
const mcData = require('minecraft-data')(version);
const bulkSize = 2 * 1024 * 1024;
const bulkChunk = 32 * 1024;

const journal = (...words) => process.stdout.write(words.join(' ') + '\n');

const server = mc.createServer({
  host: '127.0.0.1', port: 0, 'online-mode': false, version, motd: 'Through the tunnel',
  beforePing: (response) => {
    journal('status', JSON.stringify(response));
    return response;
  },
});

// Only the first packet's bytes: the VarInt length prefix and what it counts.
function handshakeLength(bytes) {
  let value = 0;
  for (let i = 0; i < 5 && i < bytes.length; ++i) {
    value |= (bytes[i] & 0x7f) << (7 * i);
    if ((bytes[i] & 0x80) === 0) return i + 1 + value;
  }
  return Infinity;
}

server.on('connection', (client) => {
  let seen = Buffer.alloc(0);
  const onData = (data) => {
    seen = Buffer.concat([seen, data]);
    const length = handshakeLength(seen);
    if (seen.length < length) return;
    journal('handshake', seen.subarray(0, length).toString('hex'));
    client.socket.off('data', onData);
  };
  client.socket.on('data', onData);
});

server.on('playerJoin', (client) => {
  journal('login', client.username, client.uuid);
  client.write('login', {
    ...mcData.loginPacket, entityId: client.id, isHardcore: false, gameMode: 0, previousGameMode: 1,
    maxPlayers: server.maxPlayers, viewDistance: 10, reducedDebugInfo: false, enableRespawnScreen: true,
    isDebug: false, isFlat: false,
  });
  client.on('chat_message', (packet) => {
    journal('chat', packet.message);
    client.write('system_chat', { content: nbt.comp({ text: nbt.string('hello from server') }), isActionBar: false });
  });
  const received = createHash('sha256');
  let receivedSize = 0;
  client.on('custom_payload', (packet) => {
    if (packet.channel !== 'ruvo:bulk') return;
    received.update(packet.data);
    receivedSize += packet.data.length;
    if (receivedSize < bulkSize) return;
    journal('bulk-received', received.digest('hex'));
    const sent = createHash('sha256');
    for (let offset = 0; offset < bulkSize; offset += bulkChunk) {
      const chunk = randomBytes(bulkChunk);
      sent.update(chunk);
      client.write('custom_payload', { channel: 'ruvo:bulk', data: chunk });
    }
    journal('bulk-sent', sent.digest('hex'));
  });
});

server.on('listening', () => journal('listening', server.socketServer.address().port));
server.on('error', (error) => {
  process.stderr.write(`server failed: ${error?.message ?? error}\n`);
  process.exit(1);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
