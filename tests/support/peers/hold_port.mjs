// A game server of the protocol library holding a loopback port: node hold_port.mjs <port> [motd].
// Port 0 takes a free one. Prints "listening <port>" once it accepts connections and runs until
// its standard input closes, so it ends with the test that started it.
import mc from 'minecraft-protocol';

const [port, motd = 'Held by a test'] = process.argv.slice(2);
const server = mc.createServer({
  host: '127.0.0.1',
  port: Number(port),
  'online-mode': false,
  motd,
  version: '1.20.1',
});
server.on('listening', () => {
  process.stdout.write(`listening ${server.socketServer.address().port}\n`);
});
server.on('error', (error) => {
  process.stderr.write(`server failed: ${error?.message ?? error}\n`);
  process.exit(1);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
