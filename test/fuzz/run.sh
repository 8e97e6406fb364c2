#!/usr/bin/env bash
# Runs every fuzz program of a build for a bounded time: run.sh <build dir> [seconds per target].
# Seeds are the golden IR files; new corpus entries go to <build>/fuzz-corpus/<target>, and a
# crashing input to <build>/fuzz-findings/<target>/ (keep it under regressions/<target>/).
set -euo pipefail
build=${1:?usage: run.sh <build dir> [seconds]}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
seeds=("$here"/../ir/*/)
status=0
for program in "$build"/bin/fuzz-*; do
  case $program in *fuzz-replay-*) continue ;; esac
  name=${program##*/fuzz-}
  corpus=$build/fuzz-corpus/$name
  findings=$build/fuzz-findings/$name
  mkdir -p "$corpus" "$findings"
  echo "== fuzz $name for ${seconds}s"
  # The runtime is a shared library here, loaded after the C++ one: its order check is off.
  if ! ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$program" -max_total_time="$seconds" \
      -max_len=16384 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" "$here/regressions/$name" "${seeds[@]}" 2>&1 | tail -n 60; then
    echo "fuzz $name: finding kept in $findings"
    status=1
  fi
done
exit $status
