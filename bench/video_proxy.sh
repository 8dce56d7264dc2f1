#!/usr/bin/env bash
# Streams 1 GiB to curl through the local video proxy and straight from its upstream, and prints
# the ratio of their speeds (goal: at least 0.8) and how far the proxy's resident memory grew
# (goal: at most 16 MiB).
# Usage: bench/video_proxy.sh [build folder] [bytes]   (build the target bench_video_proxy first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bytes=${2:-1073741824}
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

hyperfine --warmup 1 --runs 5 --export-json "$work/times.json" \
  -n straight "curl -s -o /dev/null $direct" \
  -n proxy "curl -s -o /dev/null $proxied"
exec 3>&-
wait
python3 - "$work/times.json" "$work/out" "$bytes" <<'PY'
import json, re, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
memory = dict(re.findall(r"(\w+)=(\d+)", open(sys.argv[2]).read()))
grown = (int(memory["rss_kib_peak"]) - int(memory["rss_kib_at_start"])) / 1024
size = int(sys.argv[3]) / 2**20
print(f"speed through the proxy / straight = {runs['straight'] / runs['proxy']:.2f} "
      f"({size / runs['proxy']:.0f} MiB/s vs {size / runs['straight']:.0f} MiB/s; goal >= 0.8)")
print(f"resident memory grew {grown:.1f} MiB while streaming (goal <= 16 MiB)")
PY
