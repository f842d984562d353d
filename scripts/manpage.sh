#!/usr/bin/env bash
# manpage.sh [TOOL [OUT]]: writes the man page brasmolt(1) from the tool's own help texts, with
# Debian's help2man: the synopsis and the list of commands from `brasmolt --help`, the version
# from `brasmolt --version`, and a section COMMANDS holding each command's `--help` as it stands.
# TOOL defaults to build/native/cli/brasmolt, OUT to cli/brasmolt.1.
#
# Run it whenever a help text changes and commit cli/brasmolt.1: the plain build installs the
# committed page and needs no help2man, and the test release.manpage fails while the page and the
# tool's help differ.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/native/cli/brasmolt}
out=${2:-$root/cli/brasmolt.1}
export LC_ALL=C.UTF-8
# The help names the copy's fallback folder under the user's home: as ~, not as this user's home.
export HOME='~'

command -v help2man >/dev/null || { echo "manpage.sh: help2man is not installed" >&2; exit 77; }
[ -x "$tool" ] || { echo "manpage.sh: no tool at $tool" >&2; exit 1; }

# A help text as roff lines kept as they are: backslashes and minus signs escaped, a line that
# starts with a dot or an apostrophe guarded, so that nothing in it is read as a request.
roff_verbatim() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  echo "[COMMANDS]"
  # The command list of the top-level help: its indented lines "  NAME  SUMMARY".
  "$tool" --help | sed -n 's/^  \([a-z][a-z0-9-]*\)  .*/\1/p' | while read -r command; do
    echo ".SS \"brasmolt $command\""
    echo ".nf"
    "$tool" "$command" --help | roff_verbatim
    echo ".fi"
  done
} >"$work/commands.h2m"

# help2man takes the synopsis from the lines that follow "Usage:", with a capital letter.
mkdir "$work/bin"
printf '#!/usr/bin/env bash\n"$BRSM_TOOL" "$@" | sed "1s/^usage:/Usage:/"\n' >"$work/bin/brasmolt"
chmod +x "$work/bin/brasmolt"

BRSM_TOOL=$tool help2man --no-info --section=1 --include="$work/commands.h2m" \
  --name="compilation play lists (mp3pl.qsl) and the copies of their songs" \
  --output="$work/brasmolt.1" "$work/bin/brasmolt"
mv "$work/brasmolt.1" "$out"
