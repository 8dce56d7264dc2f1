#!/usr/bin/env bash
# Times the local-jar import of a 512 MiB body against `cp` of the same file, with the peak
# memory of the import beside the body's size, and sync_local_mods over 300 unchanged jars
# against a plain `stat` of them; prints both ratios.
#
# Both sides are timed in the same conditions:
# - import: the command's own seconds (in the launcher the body is in memory when it starts)
#   beside cp's seconds from spawn to exit, cp started by the bench binary while it holds a body
#   of the same size, read the same way. Fresh memory is dear on some virtual machines, and a cp
#   that runs with that memory free gets pages the import cannot have. Rounds alternate, each
#   side after the same removal of the previous copies and a `sync`; medians are compared. cp
#   run by hyperfine alone is printed too.
# - sync: the command's own seconds beside `stat` of the 300 jars and their 300 copies, minus
#   stat's start (stat of one file), since the command runs inside a process that is already up.
#
# Usage: bench/local_mods.sh [build folder] [rounds]   (build the target bench_local_mods first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-7}
ours=$(realpath "$build/bench/bench_local_mods")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-local-mods-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export APPDATA="$work/home"
if ! command -v hyperfine >/dev/null; then
  echo "hyperfine is missing (scripts/install-deps installs it)" >&2
  exit 1
fi

# Import: the store must name the modpack. Body and copies lie in one folder of one disk.
mkdir -p "$APPDATA/RUVO"
cat > "$APPDATA/RUVO/modpacks.json" <<'JSON'
{"modpacks":[{"id":"bench","name":"Bench","base":"custom"}],"active_modpack_id":"bench","modpack_explicitly_selected":true}
JSON
head -c $((512 << 20)) /dev/urandom > "$work/body.jar"
body_bytes=$(stat -c %s "$work/body.jar")
sync
# Each timed run starts with no writeback pending: the store's fsync would otherwise wait for
# whatever big file the kernel happens to be writing out, which cp never meets.
clear_copies() { rm -f "$APPDATA/RUVO/local-mods/bench/bench"*.jar "$work/copy.jar"; sync; }
/usr/bin/time -f "%M" -o "$work/rss" "$ours" import "$work/body.jar" bench
rss_kib=$(cat "$work/rss")
: > "$work/cp-seconds"
: > "$work/import-seconds"
for _ in $(seq "$rounds"); do
  clear_copies
  RUVO_BENCH_SECONDS_FILE="$work/cp-seconds" "$ours" cp "$work/body.jar" "$work/copy.jar"
  clear_copies
  RUVO_BENCH_SECONDS_FILE="$work/import-seconds" "$ours" import "$work/body.jar" bench
done
clear_copies
hyperfine -N --warmup 1 --runs 5 --export-json "$work/plain-cp.json" \
  --prepare "rm -f '$work/copy.jar'; sync" -n cp "cp '$work/body.jar' '$work/copy.jar'"
rm -f "$work/body.jar" "$work/copy.jar"

# Sync: 300 jars beside 300 equal copies in the install folder.
mkdir -p "$APPDATA/RUVO/local-mods/bench" "$APPDATA/.minecraft/cloud-mods/bench-1-21"
for i in $(seq 0 299); do
  head -c $((20000 + i * 97)) /dev/urandom > "$APPDATA/RUVO/local-mods/bench/jar-$i.jar"
  cp "$APPDATA/RUVO/local-mods/bench/jar-$i.jar" "$APPDATA/.minecraft/cloud-mods/bench-1-21/"
done
folder="$APPDATA/.minecraft/cloud-mods/bench-1-21"
"$ours" sync bench "$folder" 300  # writes instances.json, which every later run reads
jars=("$APPDATA/RUVO/local-mods/bench/"*.jar "$folder/"*.jar)
hyperfine -N --warmup 3 --runs 30 --export-json "$work/stat.json" \
  -n walk "stat -c %s ${jars[*]}" -n start "stat -c %s ${jars[0]}" -n process "$ours sync bench $folder 300"
: > "$work/sync-seconds"
for _ in $(seq 30); do
  RUVO_BENCH_SECONDS_FILE="$work/sync-seconds" "$ours" sync bench "$folder" 300
done

python3 - "$work" "$rss_kib" "$body_bytes" <<'PY'
import json, statistics, sys
work, rss, body = sys.argv[1], int(sys.argv[2]) * 1024, int(sys.argv[3])
def seconds(name):
    return [float(line) for line in open(f"{work}/{name}") if line.strip()]
def hyper(name):
    return {r["command"]: r for r in json.load(open(f"{work}/{name}"))["results"]}
def listed(values):
    return " ".join(f"{x:.3f}" for x in values)
imp, cp = seconds("import-seconds"), seconds("cp-seconds")
plain = hyper("plain-cp.json")["cp"]
med_imp, med_cp = statistics.median(imp), statistics.median(cp)
print(f"import command, s: {listed(imp)}; cp with the body held, s: {listed(cp)}; cp alone (hyperfine): "
      f"median {plain['median']:.3f} s")
print(f"import / cp = {med_imp / med_cp:.2f} by medians, {min(imp) / min(cp):.2f} by minima (goal 1.5); "
      f"/ cp alone = {med_imp / plain['median']:.2f}; peak RSS / body = {rss / body:.2f} (goal 1.3)")
# Minima: the least disturbed runs, since stat's walk less its start is a difference of two.
stat = hyper("stat.json")
walk, start = stat["walk"]["min"], stat["start"]["min"]
sync = min(seconds("sync-seconds"))
print(f"sync command {sync * 1e3:.2f} ms; stat walk {walk * 1e3:.2f} ms, stat start {start * 1e3:.2f} ms (minima)")
walk_only = f"{sync / (walk - start):.2f}" if walk > start else "n/a (the walk was not above the start)"
print(f"sync / (stat walk - start) = {walk_only} (goal 3); sync / stat walk = {sync / walk:.2f}; whole bench "
      f"process (start-up of the launcher's libraries included) / stat walk = {stat['process']['min'] / walk:.2f}")
PY
