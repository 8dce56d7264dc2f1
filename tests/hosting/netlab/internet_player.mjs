// A player on the lab's internet, written by minecraft-protocol (npm):
//   node internet_player.mjs <address> <port> <host>
// connects to <address>:<port>, names <host> in its handshake, logs in as "Steve" offline and
// prints "joined" once in play; then leaves and exits 0. Errors go to standard error, exit 1.
// The package is resolved from the peers folder given in RUVO_TEST_PEERS_DIR.
import { createRequire } from 'node:module';

const require = createRequire(`${process.env.RUVO_TEST_PEERS_DIR}/`);
const mc = require('minecraft-protocol');

const [address, port, host] = process.argv.slice(2);
const client = mc.createClient({
  host: address, port: Number(port), fakeHost: host, username: 'Steve', auth: 'offline', version: '1.20.4',
});
client.on('login', () => {
  process.stdout.write('joined\n');
  client.end();
  process.exit(0);
});
client.on('error', (error) => {
  process.stderr.write(`join failed: ${error?.message ?? error}\n`);
  process.exit(1);
});
