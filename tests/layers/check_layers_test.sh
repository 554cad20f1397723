#!/usr/bin/env bash
# The layer check on a small tree of its own: a downward include passes, an upward one
# fails with the file, line and folders named.
set -euo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/jet/base" "$tree/jet/page"
printf '#include <vector>\n#include "jet/base/error.h"\n' > "$tree/jet/page/pager.h"
bash "$check" "$tree" >/dev/null || { echo "a downward include was refused"; exit 1; }

printf '// value\n#include "jet/page/pager.h"\n' > "$tree/jet/base/value.h"
if out="$(bash "$check" "$tree")"; then
  echo "an upward include passed"
  exit 1
fi
grep -q '^jet/base/value.h:2: includes jet/page/pager.h, but jet/page is not below jet/base$' <<<"$out" ||
  { echo "unexpected report: $out"; exit 1; }
