#!/bin/sh
# Checks the vorn tool from the outside: exit status, rendered diagnostics, chunks, -o, stdin.
# usage: run.sh VORN_BINARY
set -u
vorn=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fails=0
check() { # name expected actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3"
    fails=$((fails + 1))
  fi
}

printf 'fn.func @f(%%x: f32) -> f32 {\n  fn.return %%y : f32\n}\n' > "$dir/bad.vorn"
out=$("$vorn" "$dir/bad.vorn" 2>&1); status=$?
check "error status" 1 "$status"
check "rendered error" "$dir/bad.vorn:2:13: error: use of undefined value '%y'
  fn.return %y : f32
            ^" "$out"

printf 'fn.func @f(%%x: f32) -> f32 {\n  fn.return %%x : f32\n}\n// -----\n"a.b"() : () -> ()\n// -----\nfn.func @g() {\n  fn.return\n}\n' > "$dir/split.vorn"
out=$("$vorn" --split-input-file "$dir/split.vorn" 2>"$dir/err"); status=$?
check "split status" 1 "$status"
check "split output" "fn.func @f(%arg0: f32) -> f32 {
  fn.return %arg0 : f32
}
// -----
// -----
fn.func @g() {
  fn.return
}" "$out"
check "split error line" "$dir/split.vorn:5:1: error: operation 'a.b' is not registered; unregistered operations are not allowed" "$(head -n 1 "$dir/err")"

out=$("$vorn" --allow-unregistered --split-input-file "$dir/split.vorn" -o "$dir/out.vorn" 2>&1); status=$?
check "-o status" 0 "$status"
check "-o quiet" "" "$out"
check "-o file" '"a.b"() : () -> ()' "$(sed -n 5p "$dir/out.vorn")"

out=$(printf '%%c = arith.constant 1.5 : f32\n' | "$vorn" --generic); status=$?
check "stdin status" 0 "$status"
check "stdin generic" '"fn.module"() ({
  %0 = "arith.constant"() {value = 1.5 : f32} : () -> f32
}) : () -> ()' "$out"

printf '\177ELF\001\002' > "$dir/binary"
"$vorn" "$dir/binary" >/dev/null 2>&1; status=$?
check "binary status" 1 "$status"

: > "$dir/empty.vorn"
out=$("$vorn" "$dir/empty.vorn" 2>&1); status=$?
check "empty status" 0 "$status"
check "empty output" "" "$out"

# Inputs that end without a line end, one of them exactly at a page's end: a diagnostic there keeps
# its position and nothing is read past the text.
printf 'fn.func @f() {\n  fn.return' > "$dir/no-newline.vorn"
out=$("$vorn" "$dir/no-newline.vorn" 2>&1); status=$?
check "no line end status" 1 "$status"
check "no line end error" "$dir/no-newline.vorn:2:12: error: expected '}' to close a region
  fn.return
           ^" "$out"
pad=$(printf '%4042s' '' | tr ' ' '-')
printf 'fn.func @f(%%x: f32) -> f32 {\n//%s\n  fn.return %%x : f32\n}' "$pad" > "$dir/page.vorn"
check "page size" 4096 "$(wc -c < "$dir/page.vorn" | tr -d ' ')"
out=$("$vorn" "$dir/page.vorn" 2>&1); status=$?
check "page status" 0 "$status"
check "page output" "fn.func @f(%arg0: f32) -> f32 {
  fn.return %arg0 : f32
}" "$out"
printf 'fn.func @f(%%x: f32) -> f32 {\n//%s\n  fn.return %%x : f32 "' "$pad" > "$dir/page-string.vorn"
check "page string size" 4096 "$(wc -c < "$dir/page-string.vorn" | tr -d ' ')"
out=$("$vorn" "$dir/page-string.vorn" 2>&1); status=$?
check "page string status" 1 "$status"
check "page string error" "$dir/page-string.vorn:3:22: error: unterminated string literal: expected '\"'
  fn.return %x : f32 \"
                     ^" "$out"

out=$(printf 'fn.func @f() {\n  fn.return %%y\n}\n' | "$vorn" 2>&1); status=$?
check "stdin error status" 1 "$status"
check "stdin error" "<stdin>:3:1: error: expected ':'
}
^" "$out"
out=$(printf 'fn.func @f() {\n  fn.return\n}' | "$vorn" /dev/stdin 2>&1); status=$?
check "pipe by name status" 0 "$status"
check "pipe by name output" "fn.func @f() {
  fn.return
}" "$out"

# Standard input redirected from a file that a command before has read into: the tool reads on
# from where that command stopped, not from the file's start.
printf 'header to skip\nfn.func @f() {\n  fn.return\n}\n' > "$dir/header.vorn"
out=$({ read -r header; "$vorn"; } < "$dir/header.vorn" 2>&1); status=$?
check "stdin after a read status" 0 "$status"
check "stdin after a read output" "fn.func @f() {
  fn.return
}" "$out"

# ... and leaves it at its end, as reading it would, for a command after.
out=$({ "$vorn" >/dev/null 2>&1; cat; } < "$dir/header.vorn")
check "stdin left at its end" "" "$out"

out=$("$vorn" "$dir/missing.vorn" 2>&1); status=$?
check "missing status" 1 "$status"
check "missing message" "vorn: cannot open '$dir/missing.vorn'" "$out"
mkdir "$dir/folder"
out=$("$vorn" "$dir/folder" 2>&1); status=$?
check "folder status" 1 "$status"
check "folder message" "vorn: cannot read '$dir/folder'" "$out"

"$vorn" --no-such-option >/dev/null 2>&1; status=$?
check "usage status" 2 "$status"
check "version" "vorn 0.1.0" "$("$vorn" --version)"

[ "$fails" -eq 0 ] && echo "all tool checks passed"
exit "$fails"
