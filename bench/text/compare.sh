#!/bin/sh
# Side by side: parse + verify + print of N chained operations with vorn, against wat2wasm then
# wasm2wat on the same N instructions; wall time and peak memory of each.
# usage: compare.sh VORN_BINARY [N]
set -eu
vorn=$1
n=${2:-1000000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 "$(dirname "$0")/gen_chain.py" "$n" "$dir/chain.vorn" "$dir/chain.wat"
measure() { # label command...
  label=$1
  shift
  /usr/bin/time -f "$label %e s %M KiB" "$@" 2>&1 >/dev/null | tail -n 1
}
measure vorn "$vorn" "$dir/chain.vorn" -o "$dir/out.vorn"
measure wat2wasm wat2wasm "$dir/chain.wat" -o "$dir/chain.wasm"
measure wasm2wat wasm2wat "$dir/chain.wasm" -o "$dir/back.wat"
