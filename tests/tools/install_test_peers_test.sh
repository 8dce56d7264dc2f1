#!/usr/bin/env bash
# scripts/install-test-peers on a machine without npm: a developer's machine goes on with a note
# (the peers' tests skip and say why); where CI is set the peers must run, so it fails with the
# reason instead.
set -uo pipefail
script="$1"
bin="$(mktemp -d)"
trap 'rm -rf "$bin"' EXIT
ln -s "$(command -v bash)" "$bin/bash"
failures=0
expect() {  # CI value, wanted exit code, wanted text on stderr
  local ci="$1" code="$2" text="$3" err status
  err="$(env -i PATH="$bin" ${ci:+CI="$ci"} "$bin/bash" "$script" /nonexistent 2>&1 >/dev/null)"
  status=$?
  if [ "$status" -ne "$code" ] || [[ "$err" != *"$text"* ]]; then
    echo "CI='$ci': exit $status (wanted $code), stderr: $err" >&2
    failures=$((failures + 1))
  fi
}
expect "" 0 "npm not found: the tests that need the game-protocol peers will skip"
expect 0 0 "will skip"
expect false 0 "will skip"
expect true 1 "npm not found, and CI is set"
expect 1 1 "npm not found, and CI is set"
exit "$failures"
