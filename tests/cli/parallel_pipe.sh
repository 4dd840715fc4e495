#!/usr/bin/env bash
# The README's way of cleaning a large stream with GNU parallel: the stream cut into blocks at
# line ends, tessaline-cli run on the blocks at once, the results put back in order. It must give
# exactly what one run of tessaline-cli gives. Usage: parallel_pipe.sh BINDIR
set -euo pipefail
cli="$1/tessaline-cli"
command -v parallel >/dev/null || { echo "GNU parallel is not installed (scripts/bootstrap installs it)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A few MiB of lines in Windows-1252 and in UTF-8, with the odd control character.
for ((k = 0; k < 40000; ++k)); do
  printf 'line %d: caf\xe9 \x93quoted\x94\ttab \x80 \x01end\r\n' "$k"
done >"$work/cp1252.txt"
for ((k = 0; k < 40000; ++k)); do
  printf 'line %d: caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d\ttab \xce\xa9 \x01end\r\n' "$k"
done >"$work/utf8.txt"

check() {  # check INPUT OPTION...: the parallel form against one run
  local input=$1
  shift
  "$cli" "$@" <"$input" >"$work/single"
  parallel --will-cite --pipe --keep-order --block 256k "$cli" "$@" <"$input" >"$work/parallel"
  cmp "$work/single" "$work/parallel"
  [[ -s $work/single ]]
}
check "$work/cp1252.txt" --codepage 1252 --keep ascii
check "$work/cp1252.txt" --codepage 1252 --keep extended
check "$work/utf8.txt" --utf8 --codepage 1252 --keep extended
echo "parallel --pipe gives what one run gives"
