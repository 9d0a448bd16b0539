#!/usr/bin/env bash
# bench/download/run.sh <build-dir>: the built `vrex download` against the Go reference program
# (reference/, grpc-go), both receiving the same DownloadFiles stream from the fake Front service
# on loopback and writing the same files: one file of 1 GiB, and 100,000 files of 1 KiB (1,000 per
# directory). Both are run as child processes and measured the same way (wall time, user + system
# CPU time, peak resident memory). The last line is
#   download: large speed ratio X.XX, small speed ratio Y.YY, cpu ratio Z.ZZ, max rss MiB R
# speed = reference time / ours (per case); cpu = our CPU / the reference's (both cases); R = our
# client's peak resident memory over the runs. Each client's best run of a case counts; with more
# than one run a line before it gives the same ratios of each client's median run (../ratios.awk).
# The first line names the file system of the work directory (the temporary directory: set
# TMPDIR to measure another) and the machine's load when the runs begin. Before each run the
# cache is flushed (sync), untimed.
# Environment: DOWNLOAD_BENCH_BYTES (default 1073741824), DOWNLOAD_BENCH_FILES (100000),
# DOWNLOAD_BENCH_DATA (random; or compressible), DOWNLOAD_BENCH_REPEAT (runs of each client and
# case, default 1).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/../lib.sh"
bytes=${DOWNLOAD_BENCH_BYTES:-1073741824}
files=${DOWNLOAD_BENCH_FILES:-100000}
data=${DOWNLOAD_BENCH_DATA:-random}
repeat=${DOWNLOAD_BENCH_REPEAT:-1}

bench_begin "${1:?usage: run.sh <build-dir>}" vrex download_reference fake_front
vrex=$build/vrex
ref=$build/download-reference
bench_describe_work_dir

# Checks what a run wrote: the number of files and their bytes.
check_out() {
  local want_files=$1 want_bytes=$2 got_files got_bytes
  got_files=$(find "$work/out" -type f | wc -l)
  got_bytes=$(find "$work/out" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  [ "$got_files" -eq "$want_files" ] && [ "$got_bytes" -eq "$want_bytes" ] ||
    { echo "$3 wrote $got_files files, $got_bytes bytes; want $want_files, $want_bytes" >&2; exit 1; }
}

results=$work/results
for case in large small; do
  if [ "$case" = large ]; then n=1; total=$bytes; else n=$files; total=$((files * 1024)); fi
  "$ref" -print-scenario "$case" -bytes "$bytes" -files "$files" -data "$data" >"$work/scenario.json"
  bench_start_service 1800s
  bench_login "$addr"
  for _ in $(seq 1 "$repeat"); do
    for who in vrex reference; do
      rm -rf "$work/out"
      # Each run starts with the disk idle: what the run before left in the cache (a buffered
      # writer's gigabyte, a tree's metadata) is written out first, not while the next is timed.
      sync
      if [ "$who" = vrex ]; then
        line=$(VREX_AUTH_DIR="$work/auth" "$ref" -measure -- "$vrex" download a/b/c "$work/out" 2>&1 >/dev/null | tail -1)
      else
        line=$("$ref" -measure -- "$ref" -addr "$addr" -ca "$certs/ca.pem" -dest "$work/out" 2>&1 >/dev/null | tail -1)
      fi
      case $line in seconds=*) ;; *) echo "$who failed: $line" >&2; exit 1 ;; esac
      check_out "$n" "$total" "$who"
      echo "$who $case $line"
      # seconds=W cpu_seconds=C maxrss_kib=R -> W C R
      echo "$who $case $line" | sed 's/[a-z_]*=//g' >>"$results"
    done
  done
  rm -rf "$work/out"
  bench_stop_service
done

bench_ratios download 1 "$results"
