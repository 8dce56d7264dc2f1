// Node's own WHATWG URL parser, the reference for the relay URL tests: one JSON line per argument,
// {"href", "hostname", "pathname"} or {"error"}.
for (const text of process.argv.slice(2)) {
  try {
    const url = new URL(text);
    process.stdout.write(JSON.stringify({ href: url.href, hostname: url.hostname, pathname: url.pathname }) + '\n');
  } catch (error) {
    process.stdout.write(JSON.stringify({ error: error.code ?? String(error) }) + '\n');
  }
}
