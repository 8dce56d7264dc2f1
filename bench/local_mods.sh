#!/usr/bin/env bash
# Times the local-jar import of a 512 MiB body against `cp` of the same file, with the peak
# memory of the import beside the body's size, and sync_local_mods over 300 unchanged jars
# against a plain `stat` of them; prints both ratios.
# Usage: bench/local_mods.sh [build folder]   (build the target bench_local_mods first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_local_mods")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-local-mods-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export APPDATA="$work/home"

# Import: the store must name the modpack.
mkdir -p "$APPDATA/RUVO"
cat > "$APPDATA/RUVO/modpacks.json" <<'JSON'
{"modpacks":[{"id":"bench","name":"Bench","base":"custom"}],"active_modpack_id":"bench","modpack_explicitly_selected":true}
JSON
head -c $((512 << 20)) /dev/urandom > "$work/body.jar"
body_bytes=$(stat -c %s "$work/body.jar")
/usr/bin/time -f "%M" -o "$work/rss" "$ours" import "$work/body.jar" bench
rss_kib=$(cat "$work/rss")
rm -rf "$APPDATA/RUVO/local-mods"

# Sync: 300 jars beside 300 equal copies in the install folder.
mkdir -p "$APPDATA/RUVO/local-mods/bench" "$APPDATA/.minecraft/cloud-mods/bench-1-21"
for i in $(seq 0 299); do
  head -c $((20000 + i * 97)) /dev/urandom > "$APPDATA/RUVO/local-mods/bench/jar-$i.jar"
  cp "$APPDATA/RUVO/local-mods/bench/jar-$i.jar" "$APPDATA/.minecraft/cloud-mods/bench-1-21/"
done
folder="$APPDATA/.minecraft/cloud-mods/bench-1-21"

if ! command -v hyperfine >/dev/null; then
  echo "hyperfine is missing (scripts/install-deps installs it)" >&2
  exit 1
fi
hyperfine --warmup 1 --runs 5 --export-json "$work/import.json" \
  --prepare "rm -rf '$APPDATA/RUVO/local-mods/bench/bench'*.jar '$work/copy.jar'" \
  -n cp "cp '$work/body.jar' '$work/copy.jar'" \
  -n ruvo "$ours import '$work/body.jar' bench"
# The command alone (the body is in memory when it starts in the launcher) beside cp.
: > "$work/command-seconds"
for _ in 1 2 3; do
  rm -f "$APPDATA/RUVO/local-mods/bench/bench"*.jar
  RUVO_BENCH_SECONDS_FILE="$work/command-seconds" "$ours" import "$work/body.jar" bench
done
hyperfine --warmup 2 --runs 10 --export-json "$work/sync.json" \
  -n stat "stat -c %s $APPDATA/RUVO/local-mods/bench/*.jar $folder/*.jar" \
  -n ruvo "$ours sync bench '$folder' 300"
python3 - "$work/import.json" "$work/sync.json" "$rss_kib" "$body_bytes" "$work/command-seconds" <<'PY'
import json, sys
def means(path):
    return {r["command"]: r["mean"] for r in json.load(open(path))["results"]}
imp, syn = means(sys.argv[1]), means(sys.argv[2])
rss, body = int(sys.argv[3]) * 1024, int(sys.argv[4])
command = min(float(line) for line in open(sys.argv[5]) if line.strip())
print(f"import command / cp = {command / imp['cp']:.2f} (goal 1.5); whole process, reading the body "
      f"from disk first, / cp = {imp['ruvo'] / imp['cp']:.2f}; peak RSS / body = {rss / body:.2f} (goal 1.3)")
print(f"sync / stat = {syn['ruvo'] / syn['stat']:.2f} (goal 3)")
PY
