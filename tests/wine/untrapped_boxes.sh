#!/usr/bin/env bash
# The Windows program's boxes as a user sees them: runs under Wine on a virtual display,
# each box found there by its title and answered with Return (its default button), then the
# run's end checked (exit code, logs, fallback log). The cases are failures that once went
# untrapped or unlogged: a failure while the error log is a folder, an integrated run
# without /LOGFILE, a quoted /LOGFILE path, and a silent run whose service-pack log cannot be
# made (no box at all). Skips (77) without the Windows build, Wine, Xvfb or xdotool.
#   bash untrapped_boxes.sh WINDOWS-EXE
set -u
exe=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$exe" ] || { echo "no Windows build at $exe (bash tools/run_tests.sh makes it): skipped"; exit 77; }
for tool in wine Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
source "$here/display.sh"
work=$(mktemp -d)
# A prefix of its own: a Wine server another test started without the display would show
# the boxes nowhere.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'stop_display; wineserver -k >/dev/null 2>&1; rm -rf "$work" "$box_titles"' EXIT
fail=0
check() { if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: expected [$3], got [$2]"; fail=1; fi; }
has() { if grep -aqF -- "$3" "$2" 2>/dev/null; then echo "ok: $1"; else echo "FAILED: $1: no [$3] in $2"; fail=1; fi; }

start_display || exit 1
wineboot -i >/dev/null 2>&1
wineserver -w
[ -d "$WINEPREFIX/drive_c" ] || { echo "FAILED: no Wine prefix could be made"; exit 1; }

prod="$work/Prod"
mkdir -p "$prod/Tolvane" "$prod/parameter"
cp "$exe" "$prod/Tolvane/Tolvane_Config.exe"
printf '[Project]\r\nNumberOfMachines=1\r\n[Machine1]\r\nMachineName=M1\r\n' >"$prod/parameter/Program.ini"
printf '[Common]\r\nNameM1=M1\r\nNameM2=-\r\n' >"$prod/parameter/zrbconfiguration.ini"
# A template that is no database: every run fails on it, and leaves the component database
# alone (exit code 3).
printf 'not a database' >"$prod/Tolvane/Tolvane_Source.mdb"
fallback_of() { find "$WINEPREFIX/drive_c/users" -name Tolvane_Config_fallback.log 2>/dev/null | head -n 1; }
fresh() {
  printf '[Project]\r\nValidMachines=ALL\r\nForMachine1=true\r\n' >"$prod/Tolvane/Tolvane.cfg"
  rm -rf "$prod/ZRBcfglog.txt" "$WINEPREFIX/drive_c/WexelServicePack.log"
  find "$WINEPREFIX/drive_c/users" -name Tolvane_Config_fallback.log -delete 2>/dev/null
}
run() { run_answering_boxes env -C "$work" timeout 300 wine "$prod/Tolvane/Tolvane_Config.exe" "$@"; }

# (a) a failure while the error log is a folder: boxes as usual, the entries in the fallback.
fresh
mkdir "$prod/ZRBcfglog.txt"
check "log a folder: exit code" "$(run)" 3
check "log a folder: the boxes shown" "$(sort -u "$box_titles")" "Unexpected error"
has "log a folder: fallback names the log" "$(fallback_of)" 'ZRBcfglog.txt: '
has "log a folder: fallback has the failure" "$(fallback_of)" "Unrecognized database format"
# One box per failure reported; its repeats are only counted, in an entry of their own.
check "log a folder: one box per failure reported" "$(grep -c . "$box_titles")" \
  "$(grep -a 'Fehler in ' "$(fallback_of)" | grep -vc 'not reported one by one')"
has "log a folder: the repeat counted" "$(fallback_of)" " more time"

# (b) integrated without /LOGFILE: the missing machine copy's notice, the failure's box,
# the entries in the fallback.
fresh
check "no LOGFILE: exit code" "$(run /EXTERNAL ZRBCFG)" 3
has "no LOGFILE: the machine copy's notice" "$box_titles" "Tolvane_Config"
has "no LOGFILE: the failure's box" "$box_titles" "Unexpected error"
has "no LOGFILE: fallback" "$(fallback_of)" "(no log file named): "

# (c) a quoted /LOGFILE path: the quotes are no part of the name. Wine puts an argument
# with a blank in double quotes on the Windows command line, as a caller does.
fresh
mkdir -p "$WINEPREFIX/drive_c/tolvane boxes"
check "quoted LOGFILE: exit code" "$(run /EXTERNAL ZRBCFG /LOGFILE 'C:\tolvane boxes\x.txt')" 3
has "quoted LOGFILE: a box shown" "$box_titles" "Unexpected error"
log=$(find "$WINEPREFIX/drive_c/tolvane boxes" -iname x.txt | head -n 1)
has "quoted LOGFILE: the log written" "$log" "Fehler in Tolvane / "
check "quoted LOGFILE: nothing in the fallback" "$(fallback_of)" ""

# (e) silent, the service-pack log cannot be made: no box, the entries in the fallback.
fresh
mkdir "$WINEPREFIX/drive_c/WexelServicePack.log"
check "silent: exit code" "$(run /EXTERNAL SILENT)" 3
check "silent: no box" "$(grep -c . "$box_titles")" 0
has "silent: fallback names the service-pack log" "$(fallback_of)" 'C:\WexelServicePack.log: '
has "silent: fallback has the entry" "$(fallback_of)" "! Fault Tolvane_Config: Unexpected error!"
rm -rf "$WINEPREFIX/drive_c/WexelServicePack.log"

exit $fail
