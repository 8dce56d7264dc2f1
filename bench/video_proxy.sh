#!/usr/bin/env bash
# Streams 1 GiB to curl through the local video proxy and straight from its upstream, and prints
# the ratio of their speeds (goal: at least 0.8) and how far the proxy's resident memory grew
# (goal: at most 16 MiB). Rounds alternate the two (which goes first alternates too) and the
# median of the rounds' ratios is the figure, so a slow moment of the machine counts once.
# Everything runs on the cores this script is given, both sides alike:
#   flock /work/wt/bench.lock taskset -c 12,13 bench/video_proxy.sh [build folder] [bytes] [rounds]
# (build the target bench_video_proxy first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bytes=${2:-1073741824}
rounds=${3:-7}
ours=$(realpath "$build/bench/bench_video_proxy")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-proxy-bench-XXXXXX")
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT

head -c "$bytes" /dev/urandom > "$work/clip.mp4"
mkfifo "$work/in"
"$ours" "$work/clip.mp4" < "$work/in" > "$work/out" &
exec 3> "$work/in"
until [ "$(wc -l < "$work/out")" -ge 2 ]; do sleep 0.1; done
direct=$(sed -n 1p "$work/out")
proxied=$(sed -n 2p "$work/out")

# Bytes per second of one whole transfer; a short one fails the bench.
speed() {
  local got
  got=$(curl -s -o /dev/null -w '%{size_download} %{speed_download}' "$1")
  [ "${got%% *}" = "$bytes" ] || { echo "short transfer from $1: $got" >&2; exit 1; }
  echo "${got##* }"
}

speed "$direct" > /dev/null  # warm-up: the file into the page cache, both servers' first run
speed "$proxied" > /dev/null
: > "$work/speeds"
for ((round = 0; round < rounds; round++)); do
  if ((round % 2 == 0)); then s=$(speed "$direct"); p=$(speed "$proxied")
  else p=$(speed "$proxied"); s=$(speed "$direct"); fi
  echo "$s $p" >> "$work/speeds"
done
exec 3>&-
wait
python3 - "$work/speeds" "$work/out" "$(nproc)" <<'PY'
import re, statistics, sys
pairs = [tuple(map(float, line.split())) for line in open(sys.argv[1])]
ratios = sorted(p / s for s, p in pairs)
mib = lambda v: v / 2**20
for s, p in pairs:
    print(f"  straight {mib(s):6.0f} MiB/s  proxy {mib(p):6.0f} MiB/s  ratio {p / s:.2f}")
memory = dict(re.findall(r"(\w+)=(\d+)", open(sys.argv[2]).read()))
grown = (int(memory["rss_kib_peak"]) - int(memory["rss_kib_at_start"])) / 1024
print(f"speed through the proxy / straight, median of {len(ratios)} rounds on {sys.argv[3]} cores = "
      f"{statistics.median(ratios):.2f} (range {ratios[0]:.2f} to {ratios[-1]:.2f}; goal >= 0.8)")
print(f"resident memory grew {grown:.1f} MiB while streaming (goal <= 16 MiB)")
PY
