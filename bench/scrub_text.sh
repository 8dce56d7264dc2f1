#!/usr/bin/env bash
# Times `scrub_text` (bench_scrub_text) on a 50 MB game log against `sed 's/x/x/'` on the same
# file, and a 2 MB line of back-to-back "eyJ" runs against a 1 MB one; prints both ratios
# (goals: the first at most 1, the second at most 2.2).
# Usage: bench/scrub_text.sh [build folder]   (build the target bench_scrub_text first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_scrub_text")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-scrub-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import random, sys
root = sys.argv[1]
rng = random.Random(5)
lines = [
    "[12:00:{:02d}] [Render thread/INFO]: Loaded {} mods from C:\\Users\\Alice\\AppData\\Roaming\\.minecraft",
    "[12:00:{:02d}] [main/WARN]: Missing texture {} in /home/alice/.minecraft/resourcepacks",
    "[12:00:{:02d}] [main/INFO]: Setting user: Player{} --accessToken",
    "[12:00:{:02d}] [main/INFO]: eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.{}",
    "[12:00:{:02d}] [Worker-Main-3/INFO]: Preparing spawn area: {}%",
]
with open(f"{root}/latest.log", "w") as out:
    size = 0
    while size < 50_000_000:
        line = rng.choice(lines).format(rng.randrange(60), rng.randrange(10**6)) + "\n"
        out.write(line)
        size += len(line)
for mb in (1, 2):
    with open(f"{root}/eyj{mb}.txt", "w") as out:
        out.write("eyJ" * (mb * 1_000_000 // 3))
PY

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }
# Our command reports its own time past the process start (see scrub_text_bench.cpp).
own_seconds() { "$@" 2>&1 >/dev/null | tail -1; }
best() { local best=999 t; for _ in 1 2 3; do t=$("$@"); best=$(echo "if ($t < $best) $t else $best" | bc); done; echo "$best"; }

sed_time=$(best seconds sed 's/x/x/' "$work/latest.log")
ours_time=$(best own_seconds "$ours" "$work/latest.log")
one=$(best own_seconds "$ours" "$work/eyj1.txt")
two=$(best own_seconds "$ours" "$work/eyj2.txt")
echo "scrub_text / sed on 50 MB: $(echo "scale=2; $ours_time / $sed_time" | bc) ($ours_time s vs $sed_time s)"
echo "2 MB eyJ line / 1 MB: $(echo "scale=2; $two / $one" | bc) ($two s vs $one s)"
