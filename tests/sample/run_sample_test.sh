#!/usr/bin/env bash
# The sample installation shows the whole job: a standalone run on it generates every row,
# renames the previous VisiWin32 names and carries every tuned value over.
#   bash run_sample_test.sh SOURCE_DIR PROGRAM JETDB
set -u
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$(TOLVANE_EXE=$2 TOLVANE_JETDB=$3 TOLVANE_SAMPLE_DIR=$work/sample bash "$src/tools/run_sample.sh" 2>&1)
code=$?
echo "$out"
fail=0
expect() { grep -qF -- "$1" <<<"$out" || { echo "FAILED: no line with [$1]"; fail=1; }; }
[ $code = 0 ] || { echo "FAILED: exit code $code"; fail=1; }
expect "exit code 0"
expect "rows generated: 278 in PRESET_DEFS from 278 template rows"
expect "variables renamed: 258 of the 272 previous rows"
expect "values carried over: 79 of 79 rows with tuned limits kept them"
expect "not taken over: 6 previous rows no longer in the template; 12 new rows keep the template's values"
expect "EX1.Cool.C1_Flow -> PLC1.EX1_Cooling.C1_Flow"
expect "template 0 60 2 30 0, before 0 60 9.5 24 1, after 0 60 9.5 24 1"
expect "S_Prog=1.0.1 - Standalone"
expect "takeover report: $work/sample/Prod/Tolvane/Tolvane_Takeover.txt"
grep -q $'^Not taken over: 6\r$' "$work/sample/Prod/Tolvane/Tolvane_Takeover.txt" || { echo "FAILED: the report does not count 6 rows not taken over"; fail=1; }
# The value that needs 16 digits arrives whole.
grep -q ',0,266.6666666666667,100,230,0$' "$work/sample/after.csv" || { echo "FAILED: 266.6666666666667 not carried over"; fail=1; }
exit $fail
