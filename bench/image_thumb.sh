#!/usr/bin/env bash
# Times a 256-pixel thumbnail of a 6000 × 4000 PNG made by resolve_image_source (bench_image_thumb)
# against `convert -thumbnail 256x256`, and prints the ratio of their times (goal: at most 1.5).
# Usage: bench/image_thumb.sh [build folder]   (build the target bench_image_thumb first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_image_thumb")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-thumb-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/backgrounds"
picture="$work/data/backgrounds/big.png"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=6000x4000 -frames:v 1 "$picture"

hyperfine --warmup 1 --runs 5 --export-json "$work/times.json" \
  -n convert "convert '$picture' -thumbnail 256x256 '$work/convert.jpg'" \
  -n ruvo "$ours '$work/data' '$picture'"
python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"time of resolve_image_source / convert -thumbnail = {runs['ruvo'] / runs['convert']:.2f} "
      f"({runs['ruvo']:.3f} s vs {runs['convert']:.3f} s; goal <= 1.5)")
PY
