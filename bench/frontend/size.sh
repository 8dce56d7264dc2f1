#!/usr/bin/env bash
# The whole front end's compressed size: every file of the built output folder compressed with
# Brotli (quality 11, 22-bit window, as the asset table stores them), against the 400 KB goal,
# and beside gzip -9 of the same files.
# Usage: bench/frontend/size.sh [build folder or output folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
target=${1:-build}
dist=$target
[ -f "$dist/index.html" ] || dist="$target/frontend/dist"
[ -f "$dist/index.html" ] || { echo "no built front end in $target" >&2; exit 2; }
node --input-type=module - "$dist" <<'JS'
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const dist = process.argv[2];
const files = [];
const walk = (folder) => {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) walk(path);
    else files.push(path);
  }
};
walk(dist);
let raw = 0, brotli = 0, gzip = 0;
const rows = [];
for (const file of files) {
  const bytes = readFileSync(file);
  const compressed = brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 22, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }).length;
  raw += bytes.length;
  brotli += compressed;
  gzip += gzipSync(bytes, { level: 9 }).length;
  rows.push([relative(dist, file), bytes.length, compressed]);
}
rows.sort((a, b) => b[2] - a[2]);
for (const [name, size, compressed] of rows.slice(0, 8)) console.log(`  ${String(compressed).padStart(8)} B  ${name} (${size} B)`);
const goal = 400 * 1000;
console.log(`front end: ${files.length} files, ${raw} B; Brotli ${brotli} B (gzip -9 ${gzip} B)`);
console.log(`  Brotli against the 400 KB goal: ratio ${(brotli / goal).toFixed(3)}; Brotli against gzip: ${(brotli / gzip).toFixed(2)}`);
JS
