// The game's side of the handshake tests, written by minecraft-protocol (npm):
//   node game_client.mjs frame <version> <host> <port> <next state>
//     prints the framed handshake packet the library's serializer writes, in hex;
//   node game_client.mjs join <version> <port> <host>
//     a client of the library logs in as "Steve" at 127.0.0.1:<port>, naming <host> in its
//     handshake; prints "uuid <offline uuid>" and exits once the other side closes.
// A "\0" in <host> stands for a NUL character, which a command line cannot carry.
// The package is resolved from the peers folder given in RUVO_TEST_PEERS_DIR.
import { createRequire } from 'node:module';

const require = createRequire(`${process.env.RUVO_TEST_PEERS_DIR}/`);
const mc = require('minecraft-protocol');
const { createFramer } = require('minecraft-protocol/src/transforms/framing');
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

if (mode === 'frame') frame(...rest);
else if (mode === 'join') join(...rest);
else {
  process.stderr.write(`unknown mode ${mode}\n`);
  process.exit(2);
}
