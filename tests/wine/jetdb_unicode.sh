#!/usr/bin/env bash
# jetdb.exe under Wine with a file name and texts beyond the ANSI code page: it creates,
# lists, inserts into and exports Überprüfung.mdb, and the Linux jetdb reads back exactly
# what was given. Skips (77) without Wine or without the Windows build.
#   bash jetdb_unicode.sh WINDOWS-JETDB LINUX-JETDB
set -u
win=$(realpath -m "$1")
linux=$(realpath -m "$2")
[ -f "$win" ] || { echo "no Windows build at $win (bash tools/run_tests.sh makes it): skipped"; exit 77; }
command -v wine >/dev/null 2>&1 || { echo "wine is not installed: skipped"; exit 77; }
. "$(dirname "$0")/prefix.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
check() { if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: expected [$3], got [$2]"; fail=1; fi; }
db="Überprüfung.mdb"
text="Ölmühle Ωμέγα ß"
wine "$win" "$db" create >/dev/null 2>&1
check "create exit code" $? 0
wine "$win" "$db" create-table Größen id:Long t:Text:50 >/dev/null 2>&1
check "create-table exit code" $? 0
wine "$win" "$db" insert Größen 1 "$text" >/dev/null 2>&1
check "insert exit code" $? 0
check "the file's name" "$(ls)" "$db"
check "tables listed by jetdb.exe" "$(wine "$win" "$db" tables 2>/dev/null | tr -d '\r')" "Größen"
check "exported by jetdb.exe" "$(wine "$win" "$db" export Größen 2>/dev/null | tail -n 1)" "1,\"$text\""
check "read back by the Linux jetdb" "$("$linux" "$db" export Größen | tail -n 1)" "1,\"$text\""
exit $fail
