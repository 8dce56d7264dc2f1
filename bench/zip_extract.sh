#!/usr/bin/env bash
# Times extracting a ~200 MB archive of many small files with the project's reader
# (bench_zip_extract) and with `unzip -q -o`, and prints the ratio of the whole-process times.
# Usage: bench/zip_extract.sh [build folder]   (run `make build` first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_zip_extract")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-zip-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# 32,000 files of 12 KiB in 320 folders: half random bytes, half text, so deflate halves them.
python3 - "$work/files" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
text = b"The quick brown fox jumps over the lazy dog. " * 140
for folder in range(320):
    path = os.path.join(root, f"dir{folder:03d}")
    os.makedirs(path)
    for index in range(100):
        with open(os.path.join(path, f"file{index:03d}.dat"), "wb") as out:
            out.write(rng.randbytes(6144) + text[:6144])
PY
(cd "$work/files" && zip -q -r "$work/bench.zip" .)
rm -rf "$work/files"
echo "archive: $(du -h "$work/bench.zip" | cut -f1), $(unzip -Z1 "$work/bench.zip" | wc -l) entries"

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs 5 --prepare "rm -rf $work/out" --export-json "$work/times.json" \
    -n unzip "unzip -q -o $work/bench.zip -d $work/out" \
    -n ruvo "$ours $work/bench.zip $work/out"
  python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"ruvo / unzip = {runs['ruvo'] / runs['unzip']:.2f} (mean wall time, {runs['ruvo']:.3f} s vs {runs['unzip']:.3f} s)")
PY
else
  best() {  # the best wall time of five runs, in seconds
    local best=
    for _ in 1 2 3 4 5; do
      rm -rf "$work/out"
      local t
      t=$( { /usr/bin/time -f %e "$@" >/dev/null; } 2>&1 | tail -1)
      best=$(python3 -c "print(min(float('$t'), float('${best:-$t}')))")
    done
    echo "$best"
  }
  unzip_time=$(best unzip -q -o "$work/bench.zip" -d "$work/out")
  ours_time=$(best "$ours" "$work/bench.zip" "$work/out")
  python3 -c "print(f'ruvo / unzip = {$ours_time / $unzip_time:.2f} (best wall time, {$ours_time} s vs {$unzip_time} s)')"
fi
