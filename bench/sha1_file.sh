#!/usr/bin/env bash
# Times checking ~1 GB of library-sized files (20 KiB to 8 MiB) against their SHA-1 with
# `sha1_file` (bench_sha1_file) and with `sha1sum -c --quiet`, from a warm page cache, and
# prints the ratio of their speeds.
# Usage: bench/sha1_file.sh [build folder]   (build the target bench_sha1_file first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_sha1_file")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-sha1-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work/libraries" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(11)
total, index = 0, 0
while total < 1_000_000_000:
    size = int(min(8 << 20, max(20 << 10, rng.lognormvariate(13.5, 1.2))))
    folder = os.path.join(root, f"group{index % 40:02d}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"lib-{index:04d}.jar"), "wb") as out:
        out.write(rng.randbytes(size))
    total += size
    index += 1
print(f"{index} files, {total / 1e6:.0f} MB")
PY
(cd "$work" && find libraries -type f | sort | xargs sha1sum > list.sha1)
cd "$work"

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 2 --runs 5 --export-json times.json \
    -n sha1sum "sha1sum -c --quiet list.sha1" \
    -n ruvo "$ours list.sha1"
  python3 - times.json <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"speed of sha1_file / sha1sum = {runs['sha1sum'] / runs['ruvo']:.2f} "
      f"(mean wall time, {runs['ruvo']:.3f} s vs {runs['sha1sum']:.3f} s)")
PY
else
  echo "hyperfine is missing (scripts/install-deps installs it)" >&2
  exit 1
fi
