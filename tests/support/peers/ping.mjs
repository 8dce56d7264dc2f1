// Asks a server for its status the way a game client does and prints the answer as one JSON
// line: node ping.mjs <host> <port>. Exits 1 with the error on standard error when it fails.
import mc from 'minecraft-protocol';

const [host, port] = process.argv.slice(2);
try {
  const status = await mc.ping({ host, port: Number(port), closeTimeout: 30000 });
  process.stdout.write(JSON.stringify(status) + '\n');
} catch (error) {
  process.stderr.write(`ping failed: ${error?.message ?? error}\n`);
  process.exit(1);
}
