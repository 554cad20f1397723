#!/usr/bin/env bash
# Builds the program, lays out the sample product installation of tools/sample/ in sample/
# and runs the program there: standalone by default (message boxes take their default
# button), or with the arguments given, such as "/EXTERNAL SILENT". Then tells what the run
# did, from the databases before and after.
# The tests run it on their own build and folder: TOLVANE_EXE, TOLVANE_JETDB, TOLVANE_SAMPLE_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${TOLVANE_EXE:-}" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j2 --target Tolvane_Config jetdb >/dev/null
fi
exe=${TOLVANE_EXE:-build/src/Tolvane_Config}
jetdb=${TOLVANE_JETDB:-build/tools/jetdb/jetdb}
desc=tools/sample

top=${TOLVANE_SAMPLE_DIR:-$PWD/sample}
prod="$top/Prod"
save="$top/Save"
rm -rf "$top"
mkdir -p "$prod/parameter" "$prod/Tolvane" "$save/parameter" "$save/Tolvane"
crlf() { sed -e "s#@SAVE@#$save#" -e 's/$/\r/' "$1"; }
crlf $desc/ini/zrbconfiguration.ini > "$prod/parameter/zrbconfiguration.ini"
crlf $desc/ini/Program.ini > "$prod/parameter/Program.ini"
crlf $desc/ini/Program.ini > "$save/parameter/program.ini"
crlf $desc/ini/Tolvane.cfg > "$prod/Tolvane/Tolvane.cfg"
cp "$exe" "$prod/Tolvane/Tolvane_Config"

# The template and the previous component database (also the machine copy of integrated
# runs), written through the project's engine.
tmpl="$prod/Tolvane/Tolvane_Source.mdb"
comp="$prod/Tolvane/Tolvane.mdb"
$jetdb "$tmpl" create
$jetdb "$tmpl" import Source_PRESET_DEFS $desc/template/Source_PRESET_DEFS.csv >/dev/null
$jetdb "$tmpl" import Source_DEFS $desc/template/Source_DEFS.csv >/dev/null
$jetdb "$comp" create
$jetdb "$comp" import PRESET_DEFS $desc/previous/PRESET_DEFS.csv >/dev/null
cp "$comp" "$save/Tolvane/Tolvane.mdb"
before="$top/before"
mkdir -p "$before"
$jetdb "$comp" export PRESET_DEFS > "$before/PRESET_DEFS.csv"
$jetdb "$tmpl" export Source_PRESET_DEFS > "$before/Source_PRESET_DEFS.csv"

export WEXEL_SERVICE_PACK_LOG="$top/WexelServicePack.log"
set +e
(cd "$top" && "$prod/Tolvane/Tolvane_Config" "$@" </dev/null 2>"$top/boxes.txt")
code=$?
set -e

echo
echo "Run: Tolvane_Config ${*:-(standalone)} in $prod: exit code $code"
if [ -s "$top/boxes.txt" ]; then
  echo "  message boxes (answered by their default buttons): $(grep -c . "$top/boxes.txt") lines in sample/boxes.txt"
fi
after="$top/after.csv"
if ! $jetdb "$comp" export PRESET_DEFS > "$after" 2>/dev/null; then
  echo "  no PRESET_DEFS in $comp"
  exit $code
fi
machine=$(sed -n 's/^MachineName=//p' $desc/ini/Program.ini | head -n 1)
# What was not carried over comes from the run's own takeover report.
report="$prod/Tolvane/Tolvane_Takeover.txt"
count() { tr -d '\r' < "$report" | sed -n "s/^$1: //p"; }
gone=$(count "Not taken over"); fresh=$(count "New rows without an old row")
# A preset is the same one before and after when machine type, offset and text agree; the
# five values are abs_min, abs_max, min, max and pass.
awk -F, -v machine="$machine" -v gone="${gone:-?}" -v fresh="${fresh:-?}" '
  function unq(s) { gsub(/"/, "", s); return s }
  function key(f) { return unq(f[2]) "|" f[8] "|" unq(f[9]) }
  function vals(f) { return f[11] " " f[12] " " f[13] " " f[14] " " f[15] }
  FNR == 1 { file++; next }
  { n = split($0, f, ","); sub(/###machine/, machine, f[9]) }
  file == 1 { tmpl[key(f)] = vals(f); ntmpl++ }
  file == 2 { old[key(f)] = unq(f[5]); oldv[key(f)] = vals(f); nold++ }
  file == 3 {
    nnew++; k = key(f)
    if (!(k in old)) next
    if (old[k] != unq(f[5])) renamed++
    if (oldv[k] != tmpl[k]) { tuned++; if (oldv[k] == vals(f)) kept++ }
    # One row of each part whose limits (not only pass) were tuned.
    ov = oldv[k]; tv = tmpl[k]; sub(/ [^ ]*$/, "", ov); sub(/ [^ ]*$/, "", tv)
    if (ov != tv && old[k] != unq(f[5]) && !(f[4] in shownpart)) {
      shownpart[f[4]] = 1
      line[++shown] = sprintf("    %s -> %s\n      template %s, before %s, after %s", old[k], unq(f[5]), tmpl[k], oldv[k], vals(f))
    }
  }
  END {
    printf "  rows generated: %d in PRESET_DEFS from %d template rows\n", nnew, ntmpl
    printf "  variables renamed: %d of the %d previous rows now carry the new system'\''s names\n", renamed, nold
    printf "  values carried over: %d of %d rows with tuned limits kept them (abs_min abs_max min max pass)\n", kept, tuned
    printf "  not taken over: %s previous rows no longer in the template; %s new rows keep the template'\''s values\n", gone, fresh
    print "  a few rows, name before -> after, and abs_min abs_max min max pass:"
    for (i = 1; i <= shown; i++) print line[i]
  }' "$before/Source_PRESET_DEFS.csv" "$before/PRESET_DEFS.csv" "$after"
echo "  takeover report: $report"
echo "  stamp in $prod/Tolvane/Tolvane.cfg: $(grep -a '^S_' "$prod/Tolvane/Tolvane.cfg" | tr -d '\r' | paste -sd ' ')"
for f in "$prod/ZRBcfglog.txt" "$WEXEL_SERVICE_PACK_LOG"; do
  if [ -f "$f" ]; then echo "  log: $f ($(grep -c . "$f") lines)"; else echo "  log: $f (nothing written)"; fi
done
echo "  language file: $prod/Tolvane/Tolvane_Config.ini"
echo "  tables before the run: $before/; after: $jetdb $comp export PRESET_DEFS"
exit $code
