#!/usr/bin/env bash
# Times copy_world_dir on a world of 99,500 files (with its folders just under the copy's limit of
# 100,000 entries) and 1 GiB beside `cp -r`, and
# read_world_metadata on a level.dat at its limits (32 MiB inflated, 2,000,000 tags) beside
# `gzip -dc`, from a warm page cache, and prints the ratios and the reader's peak RSS.
# Usage: bench/server_worlds.sh [build folder]   (build the target bench_server_worlds first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_server_worlds")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-worlds-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/install-deps installs it)" >&2; exit 1; }

python3 - "$work" <<'PY'
import gzip, os, random, struct, sys
work = sys.argv[1]
rng = random.Random(5)
world = os.path.join(work, "world")
# 99,500 files of about 10.8 KiB in 402 region-like folders: 99,902 entries.
for i in range(99_500):
    folder = os.path.join(world, "region" if i < 49_750 else "entities", f"g{i % 200:03d}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"r.{i}.mca"), "wb") as out:
        out.write(rng.randbytes(10_737))
def s(t): b = t.encode(); return struct.pack(">H", len(b)) + b
def named(t, n): return bytes([t]) + s(n)
# The tag budget spent by one list, the rest of 32 MiB by two long arrays.
list_count = 2_000_000 - 6  # root, Data, LevelName, the list and two arrays count too
body = named(10, "") + named(10, "Data") + named(8, "LevelName") + s("Limits")
body += named(9, "l") + bytes([1]) + struct.pack(">I", list_count) + bytes(list_count)
body += named(12, "a") + struct.pack(">I", 2_000_000) + bytes(16_000_000)
rest = (33_554_432 - len(body) - 2 - 7) // 8
body += named(12, "b") + struct.pack(">I", rest) + bytes(rest * 8)
body += b"\0\0"
body += bytes(33_554_432 - len(body))
meta = os.path.join(work, "meta")
os.makedirs(meta)
with open(os.path.join(meta, "level.dat"), "wb") as out:
    out.write(gzip.compress(body, 6))
PY
cd "$work"
"$ours" metadata meta
hyperfine --warmup 1 --runs 3 --export-json copy.json \
  --prepare "rm -rf copy-cp copy-ruvo" \
  -n cp "cp -r world copy-cp" \
  -n ruvo "$ours copy world copy-ruvo"
hyperfine --warmup 2 --runs 10 --export-json meta.json \
  -n gzip "gzip -dc meta/level.dat > /dev/null" \
  -n ruvo "$ours metadata meta"
python3 - copy.json meta.json <<'PY'
import json, sys
for path, tool in zip(sys.argv[1:], ("cp", "gzip")):
    runs = {r["command"]: r["mean"] for r in json.load(open(path))["results"]}
    print(f"{path}: ruvo / {tool} = {runs['ruvo'] / runs[tool]:.2f} ({runs['ruvo']:.3f} s vs {runs[tool]:.3f} s)")
PY
