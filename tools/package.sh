#!/usr/bin/env bash
# Builds the packages, a .tar.gz for Linux and (where mingw-w64 is installed) a .zip for
# each Windows architecture (x64, x86), lists what each holds and fails when one lacks a file
# a user needs. Also installs the Linux build with `cmake --install` into a scratch folder
# and runs what it installed.
set -euo pipefail
cd "$(dirname "$0")/.."
fail=0
# has LISTING ENTRY...: every entry (a path ending) is in the listing.
has() {
  local listing=$1; shift
  for e in "$@"; do
    grep -q -- "$e\$" <<<"$listing" || { echo "MISSING in package: $e"; fail=1; }
  done
}
# pack PRESET BUILD-DIR: builds and packs; prints the package's path.
pack() {
  cmake --preset "$1" >/dev/null
  cmake --build "$2" -j2 --target Tolvane_Config jetdb >/dev/null
  rm -rf "$2/package"
  (cd "$2" && cpack -B package >/dev/null)
  for f in "$2"/package/tolvane-config-*.tar.gz "$2"/package/tolvane-config-*.zip; do
    if [ -e "$f" ]; then echo "$f"; fi
  done
}

tgz=$(pack default build)
echo "== $tgz"
list=$(cmake -E tar tf "$tgz")
echo "$list"
has "$list" bin/Tolvane_Config bin/jetdb share/doc/tolvane-config/README.md \
  share/doc/tolvane-config/docs/user-guide.md share/doc/tolvane-config/docs/run.svg

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build --prefix "$prefix" >/dev/null
"$prefix/bin/jetdb" --version | grep -q '^jetdb ' || { echo "installed jetdb does not run"; fail=1; }
[ -x "$prefix/bin/Tolvane_Config" ] || { echo "cmake --install left no program"; fail=1; }

# windows_zip PRESET BUILD-DIR COMPILER: the Windows package of one architecture, checked.
windows_zip() {
  if ! command -v "$3" >/dev/null 2>&1; then
    echo "$3 is not installed: no $1 package"
    return
  fi
  local zip list
  zip=$(pack "$1" "$2")
  echo "== $zip"
  list=$(cmake -E tar tf "$zip")
  echo "$list"
  has "$list" /Tolvane_Config.exe /jetdb.exe /README.md /docs/user-guide.md /docs/run.svg
}
windows_zip windows build-win x86_64-w64-mingw32-g++-posix
windows_zip windows32 build-win32 i686-w64-mingw32-g++-posix
[ $fail = 0 ] && echo "packages: all files there"
exit $fail
