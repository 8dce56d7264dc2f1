#!/usr/bin/env bash
# Times a FakeServer flood of 1,000,000 lines through the server supervisor into the console
# (bench_server_console) against the same server piped into `wc -l`, then polls the status at
# 4 Hz during a flood and compares its slowest answer with an idle poll of a full console.
# Usage: bench/server_console/server_console.sh [build folder] [lines]
#   (build the target bench_server_console first)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
lines=${2:-1000000}
ours=$(realpath "$build/bench/bench_server_console")
java_home=${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-console-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$ours" --lay-out "$work/server" "$lines"
cd "$work/server"
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs 5 --export-json "$work/times.json" \
    -n wc "echo stop | $java_home/bin/java -Xms512M -Xmx1024M -jar server.jar nogui | wc -l" \
    -n console "$ours $work/server $lines"
  python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"console / wc -l = {runs['console'] / runs['wc']:.2f} (goal: at most 1.5; "
      f"mean wall time {runs['console']:.3f} s vs {runs['wc']:.3f} s)")
PY
else
  echo "hyperfine is missing (scripts/install-deps installs it)" >&2
  exit 1
fi
"$ours" "$work/server" "$lines" --poll
