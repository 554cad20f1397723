#!/usr/bin/env bash
# Fails when a source file includes a header of a folder that is not below its own.
#
#   bash tools/check_layers.sh [SRC]     (SRC: the source tree, src/ of this checkout by default)
#
# The table below is the layering: each folder of SRC with the folders it may include
# besides itself. A folder missing from the table fails too, so a new folder gets its place
# here first. The libraries of cmake/layers.cmake enforce the same order at link time.
set -euo pipefail

src="${1:-$(cd "$(dirname "$0")/../src" && pwd)}"

declare -A below=(
  [jet/base]=""
  [jet/page]="jet/base"
  [jet/table]="jet/page jet/base"
  [jet/index]="jet/table jet/page jet/base"
  [jet/write]="jet/index jet/table jet/page jet/base"
  [jet/sql]="jet/table jet/page jet/base"
  [jet]="jet/write jet/sql jet/index jet/table jet/page jet/base"
  [errors]=""
  [platform]="errors"
  [platform/posix]="platform errors"
  [platform/win32]="platform errors"
  [settings]="platform errors"
  [run]="jet jet/base settings platform errors"
  [ui]="run settings platform errors"
  [.]="ui run settings platform errors"
)

problems=0
while IFS= read -r -d '' file; do
  rel="${file#"$src"/}"
  folder="$(dirname "$rel")"
  if [[ ! -v below[$folder] ]]; then
    echo "$rel: folder '$folder' has no place in the layer table of $0"
    problems=$((problems + 1))
    continue
  fi
  while IFS=: read -r line text; do
    header="$(sed 's/^[^"]*"\([^"]*\)".*/\1/' <<<"$text")"
    target="$(dirname "$header")"
    [[ "$target" == "$folder" ]] && continue
    if [[ " ${below[$folder]} " != *" $target "* ]]; then
      echo "$rel:$line: includes $header, but $target is not below $folder"
      problems=$((problems + 1))
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cc' -o -name '*.inc' \) -print0 | sort -z)

if [[ $problems -gt 0 ]]; then
  echo "$problems include(s) against the layering"
  exit 1
fi
echo "layers: every include looks down"
