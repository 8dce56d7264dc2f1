#!/usr/bin/env bash
# Times one backup of a server folder of 100,000 files and 1 GiB (world-like content: half
# random, half repetitive, so deflate has real work) with backup_server (bench_server_backup)
# beside `zip -q -r` followed by `sha256sum` of every file, from a warm page cache, and prints
# the ratio of their wall times. The goal is at most 1.3.
# Usage: bench/server_backup/server_backup.sh [build folder]   (build bench_server_backup first)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_server_backup")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-backup-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work/servers/local" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(41)
count, total = 100_000, 1 << 30
each = total // count
os.makedirs(root, exist_ok=True)
with open(os.path.join(root, "ruvo-server.json"), "w") as out:
    out.write('{"id":"local","name":"Bench","version":"1.21.4","memory_mb":2048,"java_major":21,'
              '"jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25565,"engine":"vanilla"}')
for index in range(count - 1):
    folder = os.path.join(root, "world", f"region{index % 200:03d}")
    os.makedirs(folder, exist_ok=True)
    half = each // 2
    body = rng.randbytes(half) + bytes([index % 251]) * (each - half)
    with open(os.path.join(folder, f"c.{index}.mca"), "wb") as out:
        out.write(body)
print(f"{count} files, {count * each / (1 << 30):.2f} GiB")
PY
cd "$work/servers/local"

if ! command -v hyperfine >/dev/null; then
  echo "hyperfine is missing (scripts/install-deps installs it)" >&2
  exit 1
fi
hyperfine --warmup 1 --runs 3 --export-json "$work/times.json" \
  --prepare "rm -rf '$work/servers/backups' '$work/tool.zip'" \
  -n tools "zip -q -r '$work/tool.zip' . && find . -type f -print0 | xargs -0 sha256sum > /dev/null" \
  -n ruvo "$ours '$work/servers/local'"
python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"backup_server / (zip -q -r + sha256sum) = {runs['ruvo'] / runs['tools']:.2f} "
      f"(mean wall time, {runs['ruvo']:.2f} s vs {runs['tools']:.2f} s; goal <= 1.3)")
PY
