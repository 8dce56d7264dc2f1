// Writes one gzipped NBT file with prismarine-nbt, so the reader is tested against a writer that
// is not ours. Usage: node write_nbt.mjs <out-file> < root.json, where root.json is a root tag in
// prismarine-nbt's own form ({"type": "compound", "name": "", "value": {...}}); long values are
// written as [high, low] pairs of 32-bit halves.
import { readFileSync, writeFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const nbt = require('prismarine-nbt');

const root = JSON.parse(readFileSync(0, 'utf8'));
writeFileSync(process.argv[2], gzipSync(nbt.writeUncompressed(root, 'big')));
