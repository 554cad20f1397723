#!/usr/bin/env bash
# The Windows builds of both architectures, from the files themselves: PE32+ (x64) or PE32
# (x86), the GUI program and the console tool, each with one application manifest and the
# version resource; then jetdb.exe's create / insert / export round trip under Wine, where
# Wine runs that architecture. Skips (77) when there is no Windows build at all.
# Arguments: VERSION LINUX-JETDB then, for each architecture, NAME BUILD-DIR BINUTILS-PREFIX.
set -u
version="$1"
linux_jetdb="$2"
shift 2
fail=0
built=0
check() { if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: expected [$3], got [$2]"; fail=1; fi; }
has() { if grep -qaF -- "$3" <<<"$2"; then echo "ok: $1"; else echo "FAILED: $1: no [$3]"; fail=1; fi; }

# resources OBJDUMP EXE: type/name/language of each resource (IDs in hex, 0x000018/0x000001/...),
# one a line, from the resource directory as objdump prints it (each level indented two more).
resources() {
  "$1" -p "$2" | tr -d , | awk '
    /^ *[0-9a-f]+   Entry: ID: /       { type = $4; next }
    /^ *[0-9a-f]+     Entry: ID: /     { name = $4; next }
    /^ *[0-9a-f]+       Entry: ID: /   { print type "/" name "/" $4 }'
}

# fixed_version_hex VERSION: the start of VS_FIXEDFILEINFO as bytes in hex (signature,
# structure version, file version major.minor, patch.0).
fixed_version_hex() {
  local IFS=.
  read -r major minor patch <<<"$1"
  printf 'bd04effe00000100'
  printf '%04x%04x%04x%04x' "$minor" "$major" 0 "$patch" | sed -E 's/(..)(..)/\2\1/g'
}

# check_exe ARCH OBJDUMP OBJCOPY EXE FORMAT MAGIC SUBSYSTEM
check_exe() {
  local arch=$1 objdump=$2 objcopy=$3 exe=$4 name head rsrc text
  name=$(basename "$exe" .exe)
  head=$("$objdump" -f -p "$exe")
  has "$arch $name: file format" "$head" "file format $5"
  has "$arch $name: optional header" "$head" "($6)"
  has "$arch $name: subsystem" "$head" "($7)"
  check "$arch $name: one manifest (ID 1) among the resources" \
    "$(resources "$objdump" "$exe" | grep -c '^0x000018/')$(resources "$objdump" "$exe" | grep -c '^0x000018/0x000001/')" 11
  check "$arch $name: one version resource" "$(resources "$objdump" "$exe" | grep -c '^0x000010/0x000001/')" 1
  rsrc=$(mktemp)
  "$objcopy" -O binary -j .rsrc "$exe" "$rsrc"
  # UTF-16 strings of the version resource become plain ASCII without their zero bytes.
  text=$(tr -d '\0' <"$rsrc")
  has "$arch $name: runs as the invoker" "$text" 'level="asInvoker"'
  has "$arch $name: common controls 6" "$text" 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'
  has "$arch $name: declares Windows 10/11" "$text" '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'
  check "$arch $name: the ANSI code page left to the system" "$(grep -ac activeCodePage <<<"$text")" 0
  has "$arch $name: file version" "$text" "FileVersion$version"
  has "$arch $name: product version" "$text" "ProductVersion$version"
  has "$arch $name: product name" "$text" "ProductNameTolvane Config"
  has "$arch $name: original file name" "$text" "OriginalFilename$name.exe"
  has "$arch $name: fixed file version" "$(od -An -v -tx1 "$rsrc" | tr -d ' \n')" "$(fixed_version_hex "$version")"
  rm -f "$rsrc"
}

. "$(dirname "$0")/prefix.sh"

# round_trip ARCH JETDB-EXE: a database created, filled and exported by the Windows tool, and
# read back by the Linux one.
round_trip() {
  local arch=$1 exe work db expected said
  exe="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
  # Wine without its 32-bit part starts a PE32 exe, prints nothing and still returns 0.
  said=$(timeout 300 wine "$exe" --version 2>/dev/null | tr -d '\r')
  if [ "${said#jetdb }" = "$said" ]; then
    echo "$arch: this Wine does not run $arch programs (x86 needs wine32): round trip skipped"
    return
  fi
  check "$arch jetdb.exe: --version" "$said" "jetdb $version"
  work=$(mktemp -d)
  db="$work/round.mdb"
  jet() { (cd "$work" && set -o pipefail && timeout 300 wine "$exe" "$@" </dev/null 2>&1 | tr -d '\r'); }
  jet round.mdb create >/dev/null
  jet round.mdb create-table Parts id:Long name:Text:50 price:Double >/dev/null
  jet round.mdb insert Parts 1 "Gear box" 2.5 >/dev/null
  jet round.mdb insert Parts 2 '\N' 0.1 >/dev/null
  expected=$'id,name,price\n1,"Gear box",2.5\n2,,0.1'
  check "$arch jetdb.exe: export of what it wrote" "$(jet round.mdb export Parts)" "$expected"
  check "$arch jetdb.exe: check of the file" "$(jet round.mdb check >/dev/null; echo $?)" 0
  if [ -x "$linux_jetdb" ]; then
    check "$arch jetdb.exe: the Linux build reads the file" "$("$linux_jetdb" "$db" export Parts 2>&1)" "$expected"
  fi
  rm -rf "$work"
}

while [ $# -ge 3 ]; do
  arch=$1 dir=$2 prefix=$3
  shift 3
  gui="$dir/src/Tolvane_Config.exe" tool="$dir/tools/jetdb/jetdb.exe"
  if [ ! -f "$gui" ] || [ ! -f "$tool" ]; then
    echo "$arch: no Windows build in $dir (bash tools/run_tests.sh makes it): skipped"
    continue
  fi
  if ! command -v "$prefix-objdump" >/dev/null 2>&1; then
    echo "$arch: $prefix-objdump is not installed: skipped"
    continue
  fi
  built=1
  case $arch in
    x64) format=pei-x86-64 magic=PE32+ ;;
    *) format=pei-i386 magic=PE32 ;;
  esac
  check_exe "$arch" "$prefix-objdump" "$prefix-objcopy" "$gui" "$format" "$magic" "Windows GUI"
  check_exe "$arch" "$prefix-objdump" "$prefix-objcopy" "$tool" "$format" "$magic" "Windows CUI"
  if command -v wine >/dev/null 2>&1; then
    round_trip "$arch" "$tool"
  else
    echo "$arch: wine is not installed: round trip skipped"
  fi
done

[ $built = 1 ] || { echo "no Windows build: skipped"; exit 77; }
exit $fail
