#!/usr/bin/env bash
# Times a cold fingerprint (empty cache) of a 300 MiB zip pack (bench_pack_fingerprint) against
# `sha256sum` of the same file, from a warm page cache, and prints the ratio of their throughputs
# (goal: at least 0.9).
# Usage: bench/pack_fingerprint.sh [build folder]   (build the target bench_pack_fingerprint first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_pack_fingerprint")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-pack-fingerprint-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/resourcepacks"
pack="$work/game/resourcepacks/Big.zip"

# Textures do not compress, so the members are random bytes stored as they are.
python3 - "$pack" <<'PY'
import random, sys, zipfile
rng = random.Random(17)
total = 300 << 20
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as archive:
    archive.writestr("pack.mcmeta", '{"pack":{"pack_format":34,"description":"bench"}}')
    index, written = 0, 0
    while written < total:
        size = min(total - written, rng.randint(16 << 10, 4 << 20))
        archive.writestr(f"assets/minecraft/textures/block/t{index:05d}.png", rng.randbytes(size))
        written += size
        index += 1
PY
ls -l "$pack" | awk '{printf "%.0f MiB zip\n", $5 / 1048576}'

expected=$(sha256sum "$pack" | cut -d' ' -f1)
got=$("$ours" "$work/game" "$pack")
if [ "$got" != "$expected" ]; then
  echo "fingerprint $got differs from sha256sum $expected" >&2
  exit 1
fi

if ! command -v hyperfine >/dev/null; then
  echo "hyperfine is missing (scripts/install-deps installs it)" >&2
  exit 1
fi
hyperfine --warmup 2 --runs 7 --export-json "$work/times.json" \
  -n sha256sum "sha256sum '$pack'" \
  -n ruvo "'$ours' '$work/game' '$pack'"
python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"throughput of the cold fingerprint / sha256sum = {runs['sha256sum'] / runs['ruvo']:.2f} "
      f"(goal >= 0.9; mean wall time {runs['ruvo']:.3f} s vs {runs['sha256sum']:.3f} s)")
PY
