#!/usr/bin/env bash
# Checks that the C++ sources are formatted as .clang-format says; with --fix, formats them.
#   bash tools/check_format.sh [--fix]
# Exit 77 (a skip for ctest) when clang-format is not installed.
set -uo pipefail
cd "$(dirname "$0")/.."
cf=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$cf" ]; then
  echo "clang-format is not installed: formatting not checked"
  exit 77
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -co --exclude-standard -- 'src/*.cc' 'src/*.h' 'tools/*.cc' 'tools/*.h' \
    'tests/*.cc' 'tests/*.h' | grep -v '^tests/fuzz_corpus/')
else
  mapfile -t files < <(find src tools tests -path tests/fuzz_corpus -prune -o \( -name '*.cc' -o -name '*.h' \) -print)
fi
if [ "${1:-}" = "--fix" ]; then
  "$cf" -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  "$cf" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted as .clang-format says (${#bad[@]} files):"
  printf '  %s\n' "${bad[@]}"
  echo "fix with: bash tools/check_format.sh --fix"
  exit 1
fi
echo "formatting: ${#files[@]} files as .clang-format says"
