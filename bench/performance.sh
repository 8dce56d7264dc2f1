#!/usr/bin/env bash
# Every performance figure of the launcher against its floor, in one run: the warm and cold launch
# preparation (bench_launch_preparation: against an lstat walk and sha1sum), then the idle launcher's
# PSS and CPU, the supervisor's PSS and the first paint (idle/idle.sh, which runs
# frontend/first_paint.sh). Ends with one line per figure: its ratio and goal, and whether it is met.
# Usage: bench/performance.sh [build folder] [idle runs]   (build everything first; for figures worth
#        keeping, pin it to quiet cores: taskset -c 12,13 bench/performance.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
out=$(mktemp "${TMPDIR:-/tmp}/ruvo-performance-XXXXXX")
trap 'rm -f "$out"' EXIT

echo "== launch preparation"
"$build/bench/bench_launch_preparation" | grep -v '^\[VO\]' | tee -a "$out"
echo "== idle launcher and first paint"
bench/idle/idle.sh "$build" "$runs" | tee -a "$out"

# The number after "ratio" on a figure's line, or on the first line after it that has one.
ratio_after() {
  awk -v head="$1" 'index($0, head) == 1 { found = 1 }
    found { seen = 0; for (i = 1; i <= NF; i++) { if ($i == "ratio") seen = 1; else if (seen && $i ~ /^[0-9.]+$/) { print $i; exit } } }' "$out"
}
summary() {  # name, ratio, goal, "below" or "at most"
  awk -v name="$1" -v r="$2" -v goal="$3" -v kind="$4" 'BEGIN {
    if (r == "") { printf "%-44s missing\n", name; exit }
    met = kind == "below" ? r + 0 < goal + 0 : r + 0 <= goal + 0
    printf "%-44s %5.2f  (goal %s %s)  %s\n", name, r, kind, goal, met ? "met" : "NOT MET" }'
}
echo "== figures"
summary "warm preparation vs lstat walk" "$(ratio_after 'warm preparation')" 1.3 "at most"
summary "idle launcher PSS vs bare WebKitGTK page" "$(ratio_after 'idle PSS')" 1.3 "at most"
summary "idle CPU, % of one core" "$(ratio_after 'idle CPU over')" 1 "below"
summary "supervisor PSS vs 8 MB" "$(ratio_after 'supervisor PSS')" 1 "at most"
summary "first paint vs bare WebKitGTK page" "$(ratio_after 'first paint')" 1.2 "at most"
