#!/usr/bin/env bash
# Times a warm shader listing (20 zip packs of 50 to 107 MB, 5 folder packs of small files, every
# zip's cover already cached) against `sha1sum` of the zips plus `du -sb` of the folders, and the
# export of a folder pack of small files against `zip -r -q -6`; prints both ratios (goal 1.3).
# Usage: bench/shader_packs.sh [build folder]   (build the target bench_shader_packs first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_shader_packs")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-shader-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
game="$work/game"
packs="$game/shaderpacks"
mkdir -p "$packs" "$game/.ruvo" "$work/staging"

# Real files, not sparse ones: the listing hashes every byte of a zip without a local cover.
entries=""
for i in $(seq 0 19); do
  head -c $(((50 + 3 * i) << 20)) /dev/urandom > "$work/staging/data.bin"
  (cd "$work/staging" && zip -0 -q "$packs/pack-$i.zip" data.bin)
  sum=$(sha1sum "$packs/pack-$i.zip" | cut -d' ' -f1)
  entries="$entries${entries:+,}\"$sum\":null"
done
rm -f "$work/staging/data.bin"
printf '{"entries":{%s}}' "$entries" > "$game/.ruvo/shader-covers.json"

make_folder_pack() {  # folder, files: base64 text of random bytes, half in each of two folders
  python3 - "$1" "$2" <<'PY'
import base64, os, sys
root, count = sys.argv[1], int(sys.argv[2])
for sub in ("lib", "world0"):
    os.makedirs(os.path.join(root, "shaders", sub), exist_ok=True)
for j in range(count):
    sub = "lib" if j % 2 == 0 else "world0"
    with open(os.path.join(root, "shaders", sub, f"f{j}.glsl"), "wb") as out:
        out.write(base64.encodebytes(os.urandom(4000 + j * 7)))
PY
}
for k in $(seq 0 4); do make_folder_pack "$packs/Folder-$k" 400; done
# The exported pack lives in a game folder of its own, out of the listing's way.
make_folder_pack "$work/export-game/shaderpacks/Export" 3000

if ! command -v hyperfine >/dev/null; then
  echo "hyperfine is missing (scripts/install-deps installs it)" >&2
  exit 1
fi
# Nothing online is reached: every zip is cached.
export RUVO_ENDPOINTS="$work/endpoints.json"
echo '{"modrinth_api":"https://127.0.0.1:9","modrinth_cdn":"https://127.0.0.1:9"}' > "$RUVO_ENDPOINTS"
hyperfine --warmup 2 --runs 5 --export-json "$work/list.json" \
  -n tools "sha1sum $packs/*.zip >/dev/null && du -sb $packs/Folder-* >/dev/null" \
  -n ruvo "$ours list '$game'"
hyperfine --warmup 1 --runs 5 --export-json "$work/export.json" \
  --prepare "rm -f '$work/zip.zip' '$work/ruvo.zip'" \
  -n zip "cd '$work/export-game/shaderpacks/Export' && zip -r -q -6 '$work/zip.zip' ." \
  -n ruvo "$ours export '$work/export-game' Export '$work/ruvo.zip'"
python3 - "$work/list.json" "$work/export.json" <<'PY'
import json, sys
def means(path):
    return {r["command"]: r["mean"] for r in json.load(open(path))["results"]}
listing, export = means(sys.argv[1]), means(sys.argv[2])
print(f"list / (sha1sum + du -sb) = {listing['ruvo'] / listing['tools']:.2f} (goal 1.3)")
print(f"export / zip -r -q -6 = {export['ruvo'] / export['zip']:.2f} (goal 1.3)")
PY
