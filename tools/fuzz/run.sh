#!/usr/bin/env bash
# Runs one fuzz target for a while at the lowest priority, going on past findings (each is
# kept as crash-*, timeout-* or oom-* in the artifacts folder).
#   tools/fuzz/run.sh BUILD_DIR TARGET SECONDS WORK_DIR
# BUILD_DIR holds the libFuzzer build (docs/fuzzing.md); WORK_DIR/seeds/TARGET the seeds
# fuzz_seeds wrote; the corpus grows in WORK_DIR/corpus/TARGET.
set -euo pipefail
build=$1 target=$2 seconds=$3 work=$4
mkdir -p "$work/corpus/$target" "$work/artifacts/$target"
exec nice -n 19 "$build/tools/fuzz/fuzz_$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
  -ignore_ooms=1 -max_total_time="$seconds" -max_len=131072 -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/$target/" "$work/corpus/$target" "$work/seeds/$target"
