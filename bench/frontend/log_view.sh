#!/usr/bin/env bash
# The log view's main-thread share and memory for 100,000 lines (bench/frontend/log_view.mjs),
# against the front end built into the build folder.
# Usage: bench/frontend/log_view.sh [build folder] [lines] [batch] [interval ms]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
shift || true
exec node bench/frontend/log_view.mjs "$PWD/frontend" "$build/frontend/dist" "$@"
