#!/usr/bin/env bash
# Times install_mod_files on an up-to-date install folder of 300 jars (about 300 MB, 20 KiB to
# 8 MiB each) against `sha1sum -c --quiet` of the same jars, from a warm page cache, and prints
# the ratio of their wall times (goal: at most 1.2). No request may be made: every spec points at
# a closed port and the run fails on a download.
# Usage: bench/mod_files.sh [build folder]   (build the target bench_mod_files first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_mod_files")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-mod-files-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
folder="$work/game/cloud-mods/pack-1-21"

python3 - "$folder" <<'PY'
import os, random, sys
folder = sys.argv[1]
os.makedirs(folder)
rng = random.Random(13)
sizes = [int(min(8 << 20, max(20 << 10, rng.lognormvariate(13.2, 1.1)))) for _ in range(300)]
scale = 300_000_000 / sum(sizes)
total = 0
for index, size in enumerate(sizes):
    size = max(20 << 10, int(size * scale))
    with open(os.path.join(folder, f"mod-{index:03d}.jar"), "wb") as out:
        out.write(rng.randbytes(size))
    total += size
print(f"{len(sizes)} jars, {total / 1e6:.0f} MB")
PY
(cd "$folder" && sha1sum -- *.jar > "$work/list.sha1")
cd "$folder"

if ! command -v hyperfine >/dev/null; then
  echo "hyperfine is missing (scripts/install-deps installs it)" >&2
  exit 1
fi
hyperfine --warmup 2 --runs 7 --export-json "$work/times.json" \
  -n sha1sum "sha1sum -c --quiet '$work/list.sha1'" \
  -n ruvo "'$ours' '$work/game' pack-1-21 '$work/list.sha1'"
python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"install_mod_files / sha1sum = {runs['ruvo'] / runs['sha1sum']:.2f} (goal 1.2; "
      f"mean wall time, {runs['ruvo']:.3f} s vs {runs['sha1sum']:.3f} s)")
PY
