#!/usr/bin/env bash
# Checks that C++ files are formatted by .clang-format. With no arguments it checks the files changed
# against FORMAT_BASE (default: the previous commit), or every tracked file when there is no such commit.
# Prints each badly formatted file and the command that fixes it; exits 1 if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 1; }
if [ $# -gt 0 ]; then
  files=("$@")
else
  base=${FORMAT_BASE:-HEAD~1}
  if git rev-parse -q --verify "$base^{commit}" >/dev/null 2>&1; then
    mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h')
  else
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
  fi
fi
bad=0
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! clang-format --style=file "$f" | cmp -s - "$f"; then
    echo "not formatted: $f (fix: clang-format -i $f)"
    bad=1
  fi
done
[ $bad -eq 0 ] && echo "check-format: ${#files[@]} file(s) formatted"
exit $bad
