#!/usr/bin/env bash
# Time from start to the first painted screen under Xvfb: the launcher on its desktop backend
# (bench_first_paint) until its page first painted the Play screen, and until that screen showed
# the start-up reads' answers ("page-ready"), beside a bare WebKitGTK window loading an empty HTML
# file (bench_bare_webkit_page). Both are started the same way, in turns, each with a fresh home;
# prints the medians and their ratios (the first paint's goal: at most 1.2).
# Usage: bench/frontend/first_paint.sh [build folder] [runs]   (build both targets first)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-7}
ours=$(realpath "$build/bench/bench_first_paint")
bare=$(realpath "$build/bench/bench_bare_webkit_page")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-first-paint-XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '<!doctype html>\n<html><head><meta charset="utf-8"><title></title></head><body></body></html>\n' > "$work/empty.html"

cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
# Runs inside the virtual display: one line "<which> <ms>" per run.
set -euo pipefail
work=$1 ours=$2 bare=$3 runs=$4
one() {
  local name=$1; shift
  local home="$work/home-$name-$RANDOM"
  mkdir -p "$home"/{data,config,state,cache,run}
  chmod 700 "$home/run"
  local out
  out=$(env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" \
        XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" RUVO_CRASH_SUPERVISOR=1 \
        RUVO_BENCH_T0="$(date +%s%N)" timeout 120 "$@" 2>/dev/null | grep -E '^(first-paint|page-ready)-ms' || true)
  local paint ready
  paint=$(sed -n 's/^first-paint-ms //p' <<< "$out" | head -1)
  ready=$(sed -n 's/^page-ready-ms //p' <<< "$out" | head -1)
  echo "$name ${paint}"
  [ -z "$ready" ] || echo "$name-ready $ready"
  rm -rf "$home"
}
for ((i = 0; i < runs; i++)); do
  one ruvo "$ours"
  one bare "$bare" "$work/empty.html"
done
INSIDE
chmod +x "$work/inside.sh"

env WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
    GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x800x24" "$work/inside.sh" "$work" "$ours" "$bare" "$runs" > "$work/times"

median() { grep "^$1 [0-9]" "$work/times" | cut -d' ' -f2 | sort -n | awk '{a[NR]=$1} END {if (NR == 0) print ""; else print (NR % 2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ruvo=$(median ruvo)
ready=$(median ruvo-ready)
floor=$(median bare)
echo "runs: $(grep -c '^bare ' "$work/times") ($(tr '\n' ' ' < "$work/times"))"
if [ -z "$ruvo" ] || [ -z "$ready" ] || [ -z "$floor" ]; then
  echo "a program never painted: see the runs above" >&2
  exit 1
fi
awk -v r="$ruvo" -v s="$ready" -v b="$floor" 'BEGIN {
  printf "first paint: RUVO %.0f ms, bare WebKitGTK page %.0f ms (medians)\n", r, b
  printf "  ratio %.2f (goal at most 1.2)\n", r / b
  printf "screen with the start-up reads answered (page-ready): RUVO %.0f ms\n", s
  printf "  ratio %.2f to the bare page (no goal)\n", s / b }'
