#!/usr/bin/env bash
# Times the checks before a start of a Forge-like server (300 library JARs, ~150 MB, in its
# runtime folder, and a 256 MiB server.jar) against `sha256sum -c` of the same JARs plus
# `sha1sum server.jar`, from a warm page cache, and prints the ratio of their wall times.
# Goal: ratio <= 1.2.
# Usage: bench/server_software/server_verify.sh [build folder]   (build bench_server_verify first)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_server_verify")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-verify-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
server="$work/local"

python3 - "$server" <<'PY'
import os, random, sys
server = sys.argv[1]
stage = os.path.join(server, ".ruvo-stage-bench")
rng = random.Random(7)
os.makedirs(stage)
total = 0
sizes = [int(max(8 << 10, min(12 << 20, rng.lognormvariate(12.6, 1.1)))) for _ in range(300)]
scale = 150_000_000 / sum(sizes)
for index, size in enumerate(sizes):
    folder = os.path.join(stage, "libraries", f"group{index % 30:02d}", f"artifact{index:03d}", "1.0")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"artifact{index:03d}-1.0.jar"), "wb") as out:
        out.write(rng.randbytes(max(1, int(size * scale))))
with open(os.path.join(stage, "server.jar"), "wb") as out:
    out.write(rng.randbytes(1 << 20))
with open(os.path.join(server, "server.jar"), "wb") as out:
    for _ in range(256):
        out.write(rng.randbytes(1 << 20))
PY
"$ours" prepare "$server"
cd "$server"
find runtime-* -name '*.jar' -type f | xargs sha256sum > "$work/runtime.sha256"
du -sh runtime-* server.jar

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 2 --runs 7 --export-json "$work/times.json" \
    -n tools "sha256sum -c --quiet $work/runtime.sha256 && sha1sum server.jar >/dev/null" \
    -n ruvo "$ours verify $server"
  python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"verify_server_before_start / (sha256sum + sha1sum) = {runs['ruvo'] / runs['tools']:.2f} "
      f"(mean wall time, {runs['ruvo']:.3f} s vs {runs['tools']:.3f} s; goal <= 1.2)")
PY
else
  echo "hyperfine is missing (scripts/install-deps installs it)" >&2
  exit 1
fi
