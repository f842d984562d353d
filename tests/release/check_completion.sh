#!/usr/bin/env bash
# check_completion.sh TOOL COMPLETION: the bash completion offers the commands that TOOL's help
# lists and, for each command, the options that the command's help names (a new option without
# its completion fails here); the values of --codepage in both spellings; a folder for the
# compilation operand and files after it, the value of an option not counted as an operand.
set -uo pipefail
tool=$1 completion=$(realpath "$2")
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# offered WORD...: what the completion offers for the command line WORD... (the last word is the
# one being completed), sorted, one a line.
offered() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _brasmolt
           printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@" | sed '/^$/d' | sort
}
expect() {  # expect DESCRIPTION WANTED GOT
  if [ "$2" = "$3" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    diff <(echo "$2") <(echo "$3") | sed 's/^/     /'
    fail=1
  fi
}
words() { tr ' ' '\n' | sed '/^$/d' | sort; }

bash -c 'source "$1" && declare -F _brasmolt' _ "$completion" >/dev/null ||
  { echo "FAIL $completion defines no _brasmolt"; exit 1; }
commands=$("$tool" --help | sed -n 's/^  \([a-z][a-z0-9-]*\)  .*/\1/p')
[ -n "$commands" ] || { echo "FAIL $tool --help lists no command"; exit 1; }
expect "the commands, --help and --version" \
  "$(echo $commands --help --version | words)" "$(offered brasmolt "")"
for c in $commands; do
  named=$("$tool" "$c" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)
  expect "the options of $c" "$(echo $named --help | words)" "$(offered brasmolt "$c" --)"
done

pages=$(echo 1250 1251 1252 1253 1254 1255 1256 1257 1258 utf-8 | words)
expect "--codepage VALUE" "$pages" "$(offered brasmolt ls comp --codepage "")"
expect "--codepage=VALUE" "$(echo 1250 1251 1252 1253 1254 1255 1256 1257 1258 | words)" \
  "$(offered brasmolt ls --codepage = 125)"

mkdir -p "$work/comp"
: >"$work/a.mp3"
cd "$work"
while IFS='|' read -r want line; do
  # shellcheck disable=SC2086
  expect "operands: brasmolt $line" "$(echo $want | words)" "$(offered brasmolt $line "")"
done <<'CASES'
comp|add
a.mp3 comp|add comp
comp|add --codepage 1251
a.mp3 comp|add --codepage = 1251 comp
a.mp3 comp|add -- comp
comp|ls --json
|rm comp
a.mp3 comp|copy
a.mp3 comp|info
CASES
exit $fail
