#!/usr/bin/env bash
# Times a rewrite-only conversion of a 300 MiB zip pack (bench_pack_conversion: a format-69 pack
# for 1.21.11, so only its pack format is rewritten) against `unzip -q` of the pack followed by
# `zip -r -6 -q` of what it held, and prints the ratio of the best wall times. Goal: at most 1.0.
# Usage: bench/pack_conversion.sh [build folder]   (build the target bench_pack_conversion first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_pack_conversion")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-pack-conversion-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
game="$work/game"
mkdir -p "$game/resourcepacks" "$work/RUVO"
pack="$game/resourcepacks/Big.zip"
printf '{"active_id":"main","instances":[{"id":"main","name":"Main","path":"%s"}]}' "$game" >"$work/RUVO/instances.json"

# Textures are mostly incompressible: random members stored as they are, a few text files.
python3 - "$pack" <<'PY'
import random, sys, zipfile
rng = random.Random(23)
total = 300 << 20
text = b'{"parent": "block/cube_all", "textures": {"all": "block/stone"}}\n' * 64
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as archive:
    archive.writestr("pack.mcmeta", '{"pack":{"pack_format":69,"description":"bench"}}')
    index, written = 0, 0
    while written < total:
        size = min(total - written, rng.randint(16 << 10, 2 << 20))
        body = rng.randbytes(size) if index % 4 else (text * (size // len(text) + 1))[:size]
        archive.writestr(f"assets/minecraft/textures/block/t{index:05d}.png", body)
        written += size
        index += 1
PY
ls -l "$pack" | awk '{printf "%.0f MiB zip\n", $5 / 1048576}'
export APPDATA="$work"
store="$game/.ruvo/resource-pack-conversions"

best() {  # the best wall time of three runs, in seconds; $1 is the clean-up before each
  local clean=$1 best=
  shift
  for _ in 1 2 3; do
    eval "$clean"
    local t
    t=$( { /usr/bin/time -f %e "$@" >/dev/null; } 2>&1 | tail -1)
    best=$(python3 -c "print(min(float('$t'), float('${best:-$t}')))")
  done
  echo "$best"
}
tools_time=$(best 'rm -rf "$work/x" "$work/x.zip"' bash -c "unzip -q '$pack' -d '$work/x' && cd '$work/x' && zip -r -6 -q '$work/x.zip' ." )
# The player has seen the listing before converting, so the fingerprint cache is warm; the
# conversion itself still fingerprints the pack twice in full.
"$ours" 1.21.11
ours_time=$(best 'rm -f "$store"/*/1.21.11.*' "$ours" 1.21.11)
ls "$store"/*/1.21.11.zip >/dev/null
python3 -c "print(f'ruvo / (unzip + zip) = {$ours_time / $tools_time:.2f} (best wall time, {$ours_time} s vs {$tools_time} s; goal <= 1.0)')"
