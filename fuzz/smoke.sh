#!/usr/bin/env bash
# Usage: smoke.sh FUZZER SEED_DIR WORK_DIR SECONDS
# Runs the fuzzer for SECONDS on a scratch copy of the seeds; any crash, leak or time-out fails.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
rm -rf "$work"; mkdir -p "$work/corpus" "$work/artifacts"
if [ -d "$seeds" ]; then cp -r "$seeds/." "$work/corpus/"; fi
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus"
