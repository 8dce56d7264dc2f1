#!/usr/bin/env bash
# The Forge/NeoForge installation's repeating costs, each as a ratio measured in one run:
#  1. the completion check of the published NeoForge 21.1.248 build (its 47 libraries on disk)
#     beside `stat` of those 47 files (goal: within 4x), each once and 25 times in
#     one process; the ratio is of the cost per further round, so neither start-up counts (one
#     argument of `stat` may hold at most 128 KiB);
#  2. run_processor of a trivial processor beside `java -cp ... Main` run directly, per run of a
#     process that runs it once and three times (goal: <= 1.1);
#  3. the peak resident set a processor printing 100 MB adds (goal: < 8 MB).
# Usage: bench/forge_install.sh [build folder]   (build the target bench_forge_install first)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=${1:-build}
ours=$(realpath "$build/bench/bench_forge_install")
fixtures=$(grep '^RUVO_SHARED_FIXTURES:PATH=' "$build/CMakeCache.txt" | cut -d= -f2-)
jdk=/usr/lib/jvm/java-17-openjdk-amd64/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-forge-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/install-deps installs it)" >&2; exit 1; }

# 1. An installed NeoForge build: version-id file, marker, version JSON and its libraries.
python3 - "$fixtures/neoforge/version_manifests/21.1.248.json" "$work/root" > "$work/paths" <<'PY'
import json, os, shutil, sys
source, root = sys.argv[1], sys.argv[2]
record = json.load(open(source))
version = os.path.join(root, "versions", record["id"])
os.makedirs(version)
shutil.copy(source, os.path.join(version, record["id"] + ".json"))
open(os.path.join(version, ".ruvo-loader-installed"), "w").write("21.1.248")
os.makedirs(os.path.join(root, "loaders", "neoforge"))
open(os.path.join(root, "loaders", "neoforge", "21.1.248.version-id"), "w").write(record["id"] + "\n")
for library in record["libraries"]:
    path = os.path.join(root, "libraries", library["downloads"]["artifact"]["path"])
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(b"jar bytes")
    print(os.path.relpath(path, root))
PY
"$ours" check "$work/root" 21.1.248 1 || { echo "the prepared build does not read as installed" >&2; exit 1; }
for _ in $(seq 25); do cat "$work/paths"; done | tr '\n' ' ' > "$work/paths25"
(cd "$work/root" && hyperfine -N --warmup 5 --runs 50 --export-json "$work/check.json" \
  -n stat1 "stat --format=%s $(tr '\n' ' ' < "$work/paths")" \
  -n stat "stat --format=%s $(cat "$work/paths25")" \
  -n check1 "$ours check . 21.1.248 1" \
  -n check "$ours check . 21.1.248 25" > /dev/null)

# 2. and 3. A trivial processor.
mkdir -p "$work/src/ruvo/bench" "$work/classes" "$work/libraries/ruvo/bench/tool/1.0" "$work/pwork"
cat > "$work/src/ruvo/bench/Tool.java" <<'JAVA'
package ruvo.bench;
public class Tool {
  public static void main(String[] a) {
    if (a.length == 0) return;
    String line = "x".repeat(99);
    java.io.PrintStream out = new java.io.PrintStream(new java.io.FileOutputStream(java.io.FileDescriptor.out), false);
    for (long i = 0, n = Long.parseLong(a[0]) * 1024 * 1024 / 100; i < n; i++) out.println(line);
    out.flush();
  }
}
JAVA
"$jdk/javac" -d "$work/classes" "$work/src/ruvo/bench/Tool.java"
jar=$work/libraries/ruvo/bench/tool/1.0/tool-1.0.jar
"$jdk/jar" cfe "$jar" ruvo.bench.Tool -C "$work/classes" .
hyperfine -N --warmup 3 --runs 20 --export-json "$work/run.json" \
  -n java "$jdk/java -cp $jar ruvo.bench.Tool" \
  -n run1 "$ours run 1 $jdk/java $work/libraries $work/pwork" \
  -n run3 "$ours run 3 $jdk/java $work/libraries $work/pwork" > /dev/null

python3 - "$work/check.json" "$work/run.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
check, stat = (runs["check"] - runs["check1"]) / 24, (runs["stat"] - runs["stat1"]) / 24
print(f"completion check / stat of its 47 libraries = {check / stat:.2f} (goal <= 4; "
      f"{check * 1e3:.3f} ms vs {stat * 1e3:.3f} ms per round)")
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[2]))["results"]}
ours = (runs["run3"] - runs["run1"]) / 2
print(f"run_processor / java = {ours / runs['java']:.2f} (goal <= 1.1; "
      f"{ours * 1e3:.2f} ms vs {runs['java'] * 1e3:.2f} ms per run)")
PY
"$ours" rss 1 "$jdk/java" "$work/libraries" "$work/pwork" 100
echo "(goal for the 100 MB printed: < 8192 KiB)"
