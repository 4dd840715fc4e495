#!/usr/bin/env bash
# The man pages render without a warning and cover every option of tessaline-cli --help; the
# bash completion completes options, their values and file names.
# Usage: docs_test.sh MAN_PAGE_FOLDER COMPLETION_SCRIPT TESSALINE_CLI
set -euo pipefail
man_dir=$1 completion=$2 cli=$3
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

# tessaline's and tessaline-samples' pages are made only where the windows are built.
[[ -f $man_dir/tessaline-cli.1.gz ]] || fail "tessaline-cli.1.gz is missing"
for file in "$man_dir"/*.1.gz; do
  warnings=$(zcat "$file" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1 || true)
  [[ -z $warnings ]] || fail "$file: $warnings"
done
rendered=$(zcat "$man_dir/tessaline-cli.1.gz" | LC_ALL=C.UTF-8 groff -man -Tutf8 2>/dev/null |
  sed 's/.\x08//g')
for option in $("$cli" --help | grep -oE -- '--[a-z0-9-]+' | sort -u); do
  grep -q -- "$option" <<<"$rendered" || fail "the man page lacks $option"
done

if [[ -f /usr/share/bash-completion/bash_completion ]]; then
  # shellcheck disable=SC1091
  source /usr/share/bash-completion/bash_completion
  # shellcheck disable=SC1090
  source "$completion"
  complete_line() {  # the words bash would offer for a command line ending where it is cut
    COMP_LINE=$1 COMP_POINT=${#1}
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tessaline_cli 2>/dev/null
    echo "${COMPREPLY[*]}"
  }
  expect() {
    local got
    got=$(complete_line "$1")
    [[ $got == "$2" ]] || fail "completing '$1' gave '$got', not '$2'"
  }
  expect "tessaline-cli --ke" "--keep="
  expect "tessaline-cli --in" "--in-place"
  expect "tessaline-cli --keep " "ascii extended"
  expect "tessaline-cli -k ex" "extended"
  expect "tessaline-cli --codepage 125" "1250 1251 1252 1253 1254 1255 1256 1257 1258"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir "$scratch/folder"
  touch "$scratch/file.txt"
  expect "tessaline-cli -o $scratch/f" "$scratch/folder"
  expect "tessaline-cli --check $scratch/file" "$scratch/file.txt"
else
  echo "bash-completion is not installed: the completion is not tried" >&2
fi
exit $failed
