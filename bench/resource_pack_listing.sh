#!/usr/bin/env bash
# Times a warm resource-pack listing of 200 packs (199 zips of about 1.5 MiB, 300 MiB in all,
# and one folder pack of 20,000 files) against a shell that reads the same metadata: `unzip -p`
# of pack.mcmeta and pack.png per zip and `find -printf '%s %T@'` over the folder. Prints the
# ratio (goal at most 1).
# Usage: bench/resource_pack_listing.sh [build folder]   (build bench_resource_pack_listing first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_resource_pack_listing")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-rp-listing-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
game="$work/game"
packs="$game/resourcepacks"
mkdir -p "$packs"

convert -size 16x16 gradient:red-blue "$work/pack.png"
python3 - "$packs" "$work/pack.png" <<'PY'
import os, sys, zipfile
packs, cover = sys.argv[1], open(sys.argv[2], "rb").read()
for i in range(199):
    with zipfile.ZipFile(os.path.join(packs, f"pack-{i:03}.zip"), "w") as z:
        z.writestr("pack.mcmeta", '{"pack":{"pack_format":%d,"description":"Pack %d"}}' % (15 + i % 40, i))
        z.writestr("pack.png", cover)
        z.writestr("assets/minecraft/textures/block/noise.bin", os.urandom(1536 * 1024 + i * 37),
                   compress_type=zipfile.ZIP_STORED)
folder = os.path.join(packs, "Folder Pack")
os.makedirs(folder)
with open(os.path.join(folder, "pack.mcmeta"), "w") as f:
    f.write('{"pack":{"pack_format":46,"description":"Many files"}}')
with open(os.path.join(folder, "pack.png"), "wb") as f:
    f.write(cover)
for d in range(100):
    sub = os.path.join(folder, "assets", "minecraft", "textures", f"d{d:02}")
    os.makedirs(sub)
    for n in range(200):
        with open(os.path.join(sub, f"t{n:03}.png"), "wb") as f:
            f.write(cover)
PY

cat > "$work/baseline.sh" <<SH
for z in "$packs"/*.zip; do
  unzip -p "\$z" pack.mcmeta > /dev/null
  unzip -p "\$z" pack.png > /dev/null
done
find "$packs/Folder Pack" -printf '%s %T@\n' > /dev/null
SH

if ! command -v hyperfine >/dev/null; then
  echo "hyperfine is missing (scripts/install-deps installs it)" >&2
  exit 1
fi
"$ours" "$game" 1.21.4  # the cold run that fills the fingerprint cache
hyperfine --warmup 1 --runs 5 --export-json "$work/listing.json" \
  -n shell "bash '$work/baseline.sh'" \
  -n ruvo "'$ours' '$game' 1.21.4"
python3 - "$work/listing.json" <<'PY'
import json, sys
means = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"warm listing / shell = {means['ruvo'] / means['shell']:.2f} (goal 1)")
PY
