#!/usr/bin/env bash
# bench/upload/run.sh <build-dir>: uploads two source trees with `vrex run --hide-client-log`
# (end to end: run preparation, both walks, reading, compressing, sending) and with the Go
# reference client (grpc-go, the same protocol and chunk size) into the fake Front service, which
# receives into a sink and records nothing. The trees: 1 GiB in one file ("large") and 100,000
# files of 1 KiB ("small"); each also holds the entry file main.py. Wall and CPU time are taken
# for the whole client process. The last line is
#   upload: large speed ratio X.XX, small speed ratio Y.YY, cpu ratio Z.ZZ
# speed = reference time / ours per tree; cpu = our client CPU / the reference's, both trees.
# Each client's best run of a tree counts; with more than one run a line before it gives the same
# ratios of each client's median run (../ratios.awk). The first line names the file system of the
# work directory, which holds both trees (the temporary directory: set TMPDIR to measure
# another), and the machine's load when the runs begin.
# Environment: UPLOAD_BENCH_BYTES (default 1073741824), UPLOAD_BENCH_FILES (100000),
# UPLOAD_BENCH_CHUNK (1048576), UPLOAD_BENCH_REPEAT (runs of each client and tree, default 1).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/../lib.sh"
bytes=${UPLOAD_BENCH_BYTES:-1073741824}
files=${UPLOAD_BENCH_FILES:-100000}
chunk=${UPLOAD_BENCH_CHUNK:-1048576}
repeat=${UPLOAD_BENCH_REPEAT:-1}

bench_begin "${1:?usage: run.sh <build-dir>}" vrex upload_reference_client fake_front
vrex=$build/vrex
ref=$build/upload-reference-client
bench_describe_work_dir

mkdir -p "$work/large" "$work/small"
echo 'print("bench")' >"$work/large/main.py"
cp "$work/large/main.py" "$work/small/main.py"
"$ref" -write-large "$work/large/bench.bin" -bytes "$bytes"
"$ref" -write-small "$work/small" -files "$files" -file-bytes 1024

"$ref" -print-scenario >"$work/scenario.json"
bench_start_service 3600s

# The stored login of our client: this service, its CA, and limits that let both trees through.
bench_login "$addr" "$chunk" $((files + 10)) $((bytes + files * 1024 + 4096)) 0

# One timed upload: "<who> <tree> wall user sys".
measure() {
  local who=$1 tree=$2
  shift 2
  local TIMEFORMAT="%R %U %S"
  local t
  t=$( { time "$@" >"$work/out" 2>"$work/err"; } 2>&1 ) || {
    echo "$who $tree failed:" >&2; cat "$work/out" "$work/err" >&2; exit 1; }
  grep -q "^received " "$work/out" || { echo "$who $tree: unexpected answer" >&2; cat "$work/out" >&2; exit 1; }
  echo "$who $tree $t" | tee -a "$work/results"
}

for tree in large small; do
  # Read the tree once so that both clients find it in the page cache.
  cat "$work/$tree"/main.py >/dev/null; find "$work/$tree" -type f -exec cat {} + >/dev/null
  for _ in $(seq 1 "$repeat"); do
    measure vrex "$tree" env VREX_AUTH_DIR="$work/auth" "$vrex" run -e "$work/$tree/main.py" --hide-client-log
    measure reference "$tree" "$ref" -addr "$addr" -ca "$certs/ca.pem" -dir "$work/$tree" -chunk "$chunk"
  done
done

# Each client's best run of each tree.
awk '
  {
    key = $2; who = $1; wall = $3; cpu = $4 + $5
    if (!((who, key) in w) || wall < w[who, key]) w[who, key] = wall
    if (!((who, key) in c) || cpu < c[who, key]) c[who, key] = cpu
  }
  END {
    split("large small", trees, " ")
    for (i = 1; i <= 2; i++) {
      t = trees[i]
      printf "%-6s vrex %.2fs (cpu %.2fs), reference %.2fs (cpu %.2fs)\n", t, w["vrex", t], c["vrex", t], w["reference", t], c["reference", t]
    }
  }' "$work/results"
# "<who> <tree> wall user sys" -> "<who> <tree> wall cpu"
awk '{ print $1, $2, $3, $4 + $5 }' "$work/results" | bench_ratios upload
