#!/usr/bin/env bash
# The idle launcher against its floor, in one run under Xvfb: the real executable (supervisor,
# application and web processes) left alone on its desktop backend beside a bare WebKitGTK window
# on an empty page (bench_bare_webkit_page --stay), in turns, each with a fresh home. 12 s after the
# start (no input is ever given; under Xvfb without a window manager the window keeps the focus),
# the CPU time of each program's whole process tree over 30 s (RUVO_IDLE_WINDOW; all of it inside
# the idle minute, while the focused scene still moves, so its steps are averaged, not caught or
# missed by a short window) and its proportional set size (PSS) are read from /proc, and the CPU
# time once more over 3 s, 75 s after the start (past the idle minute even when the page took a
# while to load). Both programs render as a user's would, with the GPU
# compositor (on Mesa's software renderer); RUVO_IDLE_NO_COMPOSITING=1 renders without it, as
# first_paint.sh does. Then the first paint
# (first_paint.sh). Prints the medians, each figure as a ratio to its floor or goal:
#   idle PSS vs the bare page (goal at most 1.3), idle CPU in % of one core (goal below 1),
#   the supervisor's PSS vs 8 MB (goal at most 1), first paint vs the bare page (goal at most 1.2).
# Usage: bench/idle/idle.sh [build folder] [runs]   (build ruvo, bench_first_paint and
#        bench_bare_webkit_page first)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-3}
ruvo=$(realpath "$build/src/app/ruvo")
bare=$(realpath "$build/bench/bench_bare_webkit_page")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-idle-XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '<!doctype html>\n<html><head><meta charset="utf-8"><title></title></head><body></body></html>\n' > "$work/empty.html"

cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
# Runs inside the virtual display, one line per run: "<which> <CPU ticks in the window> <tree PSS kB>
# <root PSS kB> <CPU ticks in 3 s after the idle minute>".
set -euo pipefail
work=$1 ruvo=$2 bare=$3 runs=$4
settle=${RUVO_IDLE_SETTLE:-12}
window=${RUVO_IDLE_WINDOW:-30}
tree() {  # the root and every process below it
  ps -e -o pid=,ppid= | awk -v root="$1" '{ parent[$1] = $2 } END {
    keep[root] = 1; grown = 1
    while (grown) { grown = 0; for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; grown = 1 } }
    for (p in keep) print p }'
}
ticks() { for p in "$@"; do awk '{ sub(/^[0-9]+ \(.*\) /, ""); print $12 + $13 }' "/proc/$p/stat" 2>/dev/null || true; done | awk '{ s += $1 } END { print s + 0 }'; }
pss() { for p in "$@"; do awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || true; done | awk '{ s += $1 } END { print s + 0 }'; }
one() {
  local name=$1; shift
  local home="$work/home-$name-$RANDOM"
  mkdir -p "$home"/{data,config,state,cache,run}
  chmod 700 "$home/run"
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" \
      XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" "$@" > /dev/null 2>&1 &
  local root=$!
  sleep "$settle"
  mapfile -t pids < <(tree "$root")
  local before after
  before=$(ticks "${pids[@]}")
  sleep "$window"
  after=$(ticks "${pids[@]}")
  local figures="$name $((after - before)) $(pss "${pids[@]}") $(pss "$root")"
  # The launcher once more after the idle minute, when even a focused window's scene stands still.
  if [ "$name" = ruvo ]; then
    sleep "$((75 - settle - window > 0 ? 75 - settle - window : 0))"
    before=$(ticks "${pids[@]}")
    sleep 3
    after=$(ticks "${pids[@]}")
  fi
  echo "$figures $((after - before))"
  kill -TERM "$root" 2> /dev/null || true
  for _ in $(seq 100); do kill -0 "$root" 2> /dev/null || break; sleep 0.1; done
  for p in "${pids[@]}"; do kill -KILL "$p" 2> /dev/null || true; done
  wait "$root" 2> /dev/null || true
  rm -rf "$home"
}
for ((i = 0; i < runs; i++)); do
  one ruvo "$ruvo"
  one bare "$bare" --stay "$work/empty.html"
done
INSIDE
chmod +x "$work/inside.sh"

compositing=(-u WEBKIT_DISABLE_COMPOSITING_MODE)
[ "${RUVO_IDLE_NO_COMPOSITING:-}" = 1 ] && compositing=(WEBKIT_DISABLE_COMPOSITING_MODE=1)
env -u RUVO_CRASH_SUPERVISOR "${compositing[@]}" WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 LIBGL_ALWAYS_SOFTWARE=1 \
    GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x800x24" "$work/inside.sh" "$work" "$ruvo" "$bare" "$runs" > "$work/figures"
window=${RUVO_IDLE_WINDOW:-30}
echo "runs: $(tr '\n' ';' < "$work/figures")"
column() { grep "^$1 " "$work/figures" | cut -d' ' -f"$2" | sort -n |
           awk '{a[NR]=$1} END {if (NR == 0) print ""; else print (NR % 2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
hz=$(getconf CLK_TCK)
awk -v pss="$(column ruvo 3)" -v floor="$(column bare 3)" -v ticks="$(column ruvo 2)" -v bare_ticks="$(column bare 2)" \
    -v supervisor="$(column ruvo 4)" -v late="$(column ruvo 5)" -v hz="$hz" -v window="$window" 'BEGIN {
  printf "idle PSS: RUVO %.0f MB, bare WebKitGTK page %.0f MB (medians)\n", pss / 1024, floor / 1024
  printf "  ratio %.2f (goal at most 1.3)\n", pss / floor
  printf "idle CPU over %d s, 12 s after the start: RUVO %.2f s (%.2f %% of one core), bare page %.2f s\n", window, ticks / hz, 100 * ticks / hz / window, bare_ticks / hz
  printf "  ratio to the goal %.2f (goal: below 1 %% of one core, ratio below 1)\n", (100 * ticks / hz / window) / 1
  printf "idle CPU over 3 s after the idle minute: RUVO %.2f s (%.2f %% of one core)\n", late / hz, 100 * late / hz / 3
  printf "supervisor PSS: %.1f MB\n", supervisor / 1024
  printf "  ratio to the goal %.2f (goal at most 8 MB, ratio at most 1)\n", supervisor / 1024 / 8 }'
bench/frontend/first_paint.sh "$build" "$((runs * 2 + 1))"
