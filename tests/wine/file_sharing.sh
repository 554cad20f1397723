#!/usr/bin/env bash
# The Windows build's file sharing under Wine: the engine's cases against the real share
# modes (file_sharing.exe), then the program run while another program holds the component
# database open for writing, sharing reading and writing (as Access opens a shared
# database) or reading only: one 3045 naming the file, the file unchanged, exit code 3.
# Skips (77) without Wine or without the Windows build.
#   bash file_sharing.sh WINDOWS-BUILD-DIR LINUX-JETDB
set -u
build=$(realpath -m "$1")
jetdb="$2"
sharing="$build/file_sharing.exe"
exe="$build/src/Tolvane_Config.exe"
for f in "$sharing" "$exe"; do
  [ -f "$f" ] || { echo "no Windows build at $f (bash tools/run_tests.sh makes it): skipped"; exit 77; }
done
command -v wine >/dev/null 2>&1 || { echo "wine is not installed: skipped"; exit 77; }
. "$(dirname "$0")/prefix.sh"
fail=0
check() { if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: expected [$3], got [$2]"; fail=1; fi; }

out=$(timeout 600 wine "$sharing" 2>&1 | tr -d '\r')
echo "$out"
echo "$out" | grep -q '^[0-9]* passed, 0 failed$' || { echo "FAILED: file_sharing.exe"; fail=1; }

work=$(mktemp -d)
holder=
release() {
  rm -f "$work/held"
  [ -n "$holder" ] && wait "$holder"
  holder=
}
trap 'release; rm -rf "$work"' EXIT
prod="$work/Prod"
mkdir -p "$prod/Tolvane" "$prod/parameter"
cp "$exe" "$prod/Tolvane/Tolvane_Config.exe"
printf '[Project]\r\nNumberOfMachines=1\r\n[Machine1]\r\nMachineName=M1\r\n' > "$prod/parameter/Program.ini"
printf '[Common]\r\nNameM1=M1\r\nNameM2=-\r\n' > "$prod/parameter/zrbconfiguration.ini"
printf '[Project]\r\nValidMachines=ALL\r\nForMachine1=true\r\n' > "$prod/Tolvane/Tolvane.cfg"
src="$(cd "$(dirname "$0")" && pwd)/template"
"$jetdb" "$prod/Tolvane/Tolvane_Source.mdb" create
"$jetdb" "$prod/Tolvane/Tolvane_Source.mdb" import Source_PRESET_DEFS "$src/Source_PRESET_DEFS.csv" >/dev/null
"$jetdb" "$prod/Tolvane/Tolvane_Source.mdb" import Source_DEFS "$src/Source_DEFS.csv" >/dev/null
comp="$prod/Tolvane/Tolvane.mdb"
log="$prod/ZRBcfglog.txt"
run() { (cd "$work" && TOLVANE_LOCK_WAIT_MS=300 timeout 300 wine "$prod/Tolvane/Tolvane_Config.exe" /EXTERNAL SILENT </dev/null >/dev/null 2>&1); echo $?; }
check "a first run makes the component database" "$(run)" 0

for share in rw r; do
  rm -f "$log"
  before=$(md5sum < "$comp")
  (cd "$work" && exec wine "$sharing" --hold "$comp" "$share" "$work/held" >/dev/null 2>&1) &
  holder=$!
  for _ in $(seq 600); do [ -f "$work/held" ] && break; sleep 0.1; done
  check "held ($share): another program holds the component database" "$([ -f "$work/held" ] && echo yes)" yes
  check "held ($share): exit code" "$(run)" 3
  release
  check "held ($share): the component database is unchanged" "$(md5sum < "$comp")" "$before"
  entries=$(tr -d '\r' < "$log" 2>/dev/null)
  check "held ($share): one entry in the error log" "$(printf '%s\n' "$entries" | grep -c .)" 1
  check "held ($share): it is 3045 naming the file" \
    "$(printf '%s\n' "$entries" | grep -c "(Nr. 3045) :Could not use '.*\\\\Tolvane\\\\Tolvane.mdb'; file already in use.")" 1
done
rm -f "$log"
check "let go: the run replaces the component database again" "$(run)" 0
[ -f "$log" ] && tr -d "\r" < "$log"
exit $fail
