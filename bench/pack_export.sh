#!/usr/bin/env bash
# Times export_resource_pack of a 20,000-file folder pack (bench_pack_export) against
# `zip -r -6 -X -q` of the same folder, and prints the ratio of the whole-process times.
# Goal: at most 1.2.
# Usage: bench/pack_export.sh [build folder]   (run `make build` first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_pack_export")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-pack-export-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
pack="$work/.minecraft/resourcepacks/Big"

# 20,000 textures and models of 1 to 8 KiB in 200 folders: part random bytes, part text.
python3 - "$pack" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(11)
text = b'{"parent": "block/cube_all", "textures": {"all": "block/stone"}}\n' * 128
os.makedirs(root)
with open(os.path.join(root, "pack.mcmeta"), "wb") as out:
    out.write(b'{"pack": {"pack_format": 15, "description": "bench"}}')
for folder in range(200):
    path = os.path.join(root, "assets", "minecraft", "textures", f"set{folder:03d}")
    os.makedirs(path)
    for index in range(100 if folder else 99):
        size = rng.randint(1024, 8192)
        with open(os.path.join(path, f"tile{index:03d}.png"), "wb") as out:
            out.write(rng.randbytes(size // 2) + text[: size - size // 2])
PY
echo "pack: $(find "$pack" -type f | wc -l) files, $(du -sh "$pack" | cut -f1)"
mkdir -p "$work/out"
export APPDATA="$work"

best() {  # the best wall time of five runs, in seconds
  local best=
  for _ in 1 2 3 4 5; do
    rm -f "$work/out/"*.zip
    local t
    t=$( { /usr/bin/time -f %e "$@" >/dev/null; } 2>&1 | tail -1)
    best=$(python3 -c "print(min(float('$t'), float('${best:-$t}')))")
  done
  echo "$best"
}
zip_time=$(cd "$pack" && best zip -r -6 -X -q "$work/out/zip.zip" .)
ours_time=$(best "$ours" Big "$work/out/ruvo.zip")
python3 -c "print(f'ruvo / zip = {$ours_time / $zip_time:.2f} (best wall time, {$ours_time} s vs {$zip_time} s; goal <= 1.2)')"
