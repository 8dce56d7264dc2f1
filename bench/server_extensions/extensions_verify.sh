#!/usr/bin/env bash
# Times the start's content check over 60 managed plugins (600 MiB, the largest 64 MiB) against
# `sha256sum` of the same files, from a warm page cache, and prints the ratio of their wall times
# and the check's peak RSS beside that of a check of no content. Goals: ratio <= 1.15, peak RSS
# below the largest file.
# Usage: bench/server_extensions/extensions_verify.sh [build folder]   (build bench_server_extensions first)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
ours=$(realpath "$build/bench/bench_server_extensions")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-extensions-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
server="$work/local"
"$ours" prepare-verify "$server"
"$ours" verify "$server"
mkdir -p "$work/empty" && cp "$server/ruvo-server.json" "$server/server.properties" "$work/empty/"
echo -n "no content: " >&2 && "$ours" verify "$work/empty"
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 2 --runs 7 --export-json "$work/times.json" \
    -n tools "sha256sum $server/plugins/*.jar >/dev/null" \
    -n ruvo "$ours verify $server"
  python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"verify_server_extensions / sha256sum = {runs['ruvo'] / runs['tools']:.2f} "
      f"(mean wall time, {runs['ruvo']:.3f} s vs {runs['tools']:.3f} s; goal <= 1.15)")
PY
else
  echo "hyperfine is missing (scripts/install-deps installs it)" >&2
  exit 1
fi
