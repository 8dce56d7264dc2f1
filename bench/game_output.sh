#!/usr/bin/env bash
# Times a Java child writing 1,000,000 lines (half on stdout, half on stderr) drained by the
# game's output pumps (bench_game_output) against the same child piped into `wc -l`, and shows
# the pumps' peak memory at 100,000 and 1,000,000 lines (flat: the log and batches are bounded).
# Usage: bench/game_output.sh [build folder] [lines]   (build the target bench_game_output first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
lines=${2:-1000000}
ours=$(realpath "$build/bench/bench_game_output")
java_home=${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-output-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

cat > "$work/Flood.java" <<'JAVA'
import java.io.*;
public class Flood {
    public static void main(String[] a) {
        int n = Integer.parseInt(a[0]);
        PrintStream out = new PrintStream(new BufferedOutputStream(new FileOutputStream(FileDescriptor.out), 1 << 16), false);
        PrintStream err = new PrintStream(new BufferedOutputStream(new FileOutputStream(FileDescriptor.err), 1 << 16), false);
        for (int i = 0; i < n; i++) {
            (i % 2 == 0 ? out : err).println("[12:00:00] [Render thread/INFO]: line " + i + " of the game's output");
        }
        out.flush();
        err.flush();
    }
}
JAVA
"$java_home/bin/javac" -d "$work" "$work/Flood.java"
java="$java_home/bin/java -cp $work Flood"

for n in 100000 "$lines"; do
  echo "$n lines: $("$ours" $java "$n")"
done

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs 5 --export-json "$work/times.json" \
    -n wc "$java $lines 2>&1 | wc -l" \
    -n pumps "$ours $java $lines"
  python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"pumps / wc -l = {runs['pumps'] / runs['wc']:.2f} (goal: at most 1.5; "
      f"mean wall time {runs['pumps']:.3f} s vs {runs['wc']:.3f} s)")
PY
else
  echo "hyperfine is missing (scripts/install-deps installs it)" >&2
  exit 1
fi
