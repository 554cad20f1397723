#!/usr/bin/env bash
# The Windows program under Wine run by an ordinary user (uid 65534, with a Wine prefix of
# its own in a temporary folder): root, and Wine run as root, write read-only files, so
# these need root to switch and skip (77) without it. A read-only Tolvane.mdb or
# Tolvane.cfg (the file without write permission for the user: Wine's read-only
# attribute) gives one report naming it, exit code 3 and the file unchanged; a product
# folder the user may not write shows its boxes on a virtual display, answered with
# Return, and logs to the fallback log. Also skips without the Windows build, Wine, Xvfb,
# xdotool or setpriv.
#   bash read_only_user.sh WINDOWS-EXE
set -u
exe=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$exe" ] || { echo "no Windows build at $exe (bash tools/run_tests.sh makes it): skipped"; exit 77; }
[ "$(id -u)" = 0 ] || { echo "not run as root: cannot run Wine as another user: skipped"; exit 77; }
for tool in wine Xvfb xdotool setpriv; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
source "$here/display.sh"
work=$(mktemp -d)
trap 'stop_display; as_user wineserver -k >/dev/null 2>&1; rm -rf "$work" "$box_titles"' EXIT
chmod 755 "$work"
fail=0
check() { if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: expected [$3], got [$2]"; fail=1; fi; }
has() { if grep -aqF -- "$3" "$2" 2>/dev/null; then echo "ok: $1"; else echo "FAILED: $1: no [$3] in $2"; fail=1; fi; }
count() { grep -aoF -- "$2" "$1" 2>/dev/null | wc -l | tr -d ' '; }

home="$work/home"
mkdir -p "$home"
chown 65534:65534 "$home"
as_user() {
  setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH="$PATH" HOME="$home" USER=nobody \
    DISPLAY="${DISPLAY:-}" WINEPREFIX="$home/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}
start_display || exit 1
as_user wineboot -i >/dev/null 2>&1
as_user wineserver -w
[ -d "$home/prefix/drive_c" ] || { echo "FAILED: no Wine prefix could be made for uid 65534"; exit 1; }
splog="$home/prefix/drive_c/WexelServicePack.log"

prod="$work/Prod"
tmpl_src="$here/template"
lay_out() {
  rm -rf "$prod"
  mkdir -p "$prod/Tolvane" "$prod/parameter"
  cp "$exe" "$prod/Tolvane/Tolvane_Config.exe"
  printf '[Project]\r\nNumberOfMachines=1\r\n[Machine1]\r\nMachineName=M1\r\n' >"$prod/parameter/Program.ini"
  printf '[Common]\r\nNameM1=M1\r\nNameM2=-\r\n' >"$prod/parameter/zrbconfiguration.ini"
  printf '[Project]\r\nValidMachines=ALL\r\nForMachine1=true\r\n' >"$prod/Tolvane/Tolvane.cfg"
  cp "$work/"*.mdb "$prod/Tolvane/"
  chown -R 65534:65534 "$prod"
  rm -f "$splog"
  find "$home/prefix/drive_c/users" -name Tolvane_Config_fallback.log -delete 2>/dev/null
}
run() { as_user timeout 300 wine "$prod/Tolvane/Tolvane_Config.exe" "$@" </dev/null >/dev/null 2>&1; echo $?; }

# The template of the runs.
jetdb="${2:-}"
if [ -x "$jetdb" ]; then
  "$jetdb" "$work/Tolvane_Source.mdb" create
  "$jetdb" "$work/Tolvane_Source.mdb" import Source_PRESET_DEFS "$tmpl_src/Source_PRESET_DEFS.csv" >/dev/null
  "$jetdb" "$work/Tolvane_Source.mdb" import Source_DEFS "$tmpl_src/Source_DEFS.csv" >/dev/null
else
  echo "no Linux jetdb given: skipped"
  exit 77
fi
# The component database of a run where everything may be written.
lay_out
check "all writable: exit code" "$(run /EXTERNAL SILENT)" 0
cp "$prod/Tolvane/Tolvane.mdb" "$work/"

for file in Tolvane.mdb Tolvane.cfg; do
  lay_out
  chmod 444 "$prod/Tolvane/$file"
  before=$(md5sum <"$prod/Tolvane/$file")
  check "read-only $file: exit code" "$(run /EXTERNAL SILENT)" 3
  check "read-only $file: unchanged" "$(md5sum <"$prod/Tolvane/$file")" "$before"
  check "read-only $file: one failure logged" "$(count "$prod/ZRBcfglog.txt" "Fehler in ")" 1
  has "read-only $file: the log names it" "$prod/ZRBcfglog.txt" "\\Tolvane\\$file' cannot be written (the file is read-only)"
  check "read-only $file: one service-pack entry" "$(count "$splog" "! Fault ")" 1
  has "read-only $file: the service-pack entry names it" "$splog" "\\Tolvane\\$file' cannot be written"
done

# A product folder the user may not write (installed by an administrator): the boxes on
# the display, the entries in the fallback log, nothing changed.
lay_out
chown -R 0:0 "$prod"
chmod -R go-w "$prod"
before=$(cat "$prod/Tolvane/"* | md5sum)
check "product folder not writable: exit code" "$(run_answering_boxes as_user timeout 300 wine "$prod/Tolvane/Tolvane_Config.exe")" 3
check "product folder not writable: the boxes shown" "$(sort -u "$box_titles")" "Unexpected error"
check "product folder not writable: nothing changed" "$(cat "$prod/Tolvane/"* | md5sum)" "$before"
fallback=$(find "$home/prefix/drive_c/users" -name Tolvane_Config_fallback.log | head -n 1)
has "product folder not writable: fallback names the log" "$fallback" 'ZRBcfglog.txt: '
has "product folder not writable: fallback has the failure" "$fallback" "cannot be written"

exit $fail
