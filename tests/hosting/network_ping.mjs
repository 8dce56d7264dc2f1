// A stock status ping that names <host> in its handshake but connects to 127.0.0.1:<port>:
//   node network_ping.mjs <port> <host>
// prints "status <json>"; exits 1 with the error on standard error when it fails.
// The package is resolved from the peers folder given in RUVO_TEST_PEERS_DIR.
import { createRequire } from 'node:module';
import net from 'node:net';

const require = createRequire(`${process.env.RUVO_TEST_PEERS_DIR}/`);
const mc = require('minecraft-protocol');

const [port, host] = process.argv.slice(2);
try {
  const status = await mc.ping({
    host, port: Number(port), version: '1.20.4', closeTimeout: 30000, noPongTimeout: 100,
    connect: (client) => client.setSocket(net.connect(Number(port), '127.0.0.1')),
  });
  process.stdout.write(`status ${JSON.stringify(status)}\n`);
  process.exit(0);
} catch (error) {
  process.stderr.write(`ping failed: ${error?.message ?? error}\n`);
  process.exit(1);
}
