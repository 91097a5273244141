#!/usr/bin/env bash
# Every program answers --help (exit 0, its options and where its settings come from),
# --version (exit 0, its name and version) and an unknown option (exit 2, one line on
# standard error), without a display.
set -uo pipefail

status=0
fail() {
  echo "check-command-lines: $*" >&2
  status=1
}

for program in "$@"; do
  name=$(basename "$program")
  help=$(env -u DISPLAY QT_QPA_PLATFORM= "$program" --help 2>&1); code=$?
  [ $code -eq 0 ] || fail "$name --help exits with $code"
  [[ "$help" == *"Usage: $name"* && "$help" == *"Settings:"* ]] || fail "$name --help: $help"
  version=$(env -u DISPLAY "$program" --version 2>&1); code=$?
  [ $code -eq 0 ] || fail "$name --version exits with $code"
  [[ "$version" =~ ^$name\ [0-9]+\.[0-9]+ ]] || fail "$name --version: $version"
  error=$(env -u DISPLAY "$program" --no-such-option 2>&1 >/dev/null); code=$?
  [ $code -eq 2 ] || fail "$name with an unknown option exits with $code"
  [[ "$error" == "$name: Unknown option 'no-such-option'."* ]] || fail "$name with an unknown option: $error"
done

# Without windows nobody could answer a question: zelt --headless needs --unattended.
zelt="$1"
error=$(env -u DISPLAY "$zelt" --headless 2>&1 >/dev/null); code=$?
[ $code -eq 2 ] || fail "zelt --headless without --unattended exits with $code"
[[ "$error" == "zelt: --headless needs --unattended"* ]] || fail "zelt --headless without --unattended: $error"
exit $status
