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
# TMPDIR to measure another) and the machine's load when the runs begin.
# Environment: DOWNLOAD_BENCH_BYTES (default 1073741824), DOWNLOAD_BENCH_FILES (100000),
# DOWNLOAD_BENCH_DATA (random; or compressible), DOWNLOAD_BENCH_REPEAT (runs of each client and
# case, default 1).
set -euo pipefail
build=${1:?usage: run.sh <build-dir>}
bytes=${DOWNLOAD_BENCH_BYTES:-1073741824}
files=${DOWNLOAD_BENCH_FILES:-100000}
data=${DOWNLOAD_BENCH_DATA:-random}
repeat=${DOWNLOAD_BENCH_REPEAT:-1}

build_log=$(mktemp)
cmake --build "$build" --target vrex download_reference fake_front -j 2 >"$build_log" ||
  { cat "$build_log" >&2; rm -f "$build_log"; exit 1; }
rm -f "$build_log"
vrex=$build/vrex
ref=$build/download-reference
certs=$build/test-certs

work=$(mktemp -d)
service=""
cleanup() {
  if [ -n "$service" ]; then kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
"$(dirname "$0")/../describe-work-dir.sh" "$work"

# A stored login for the client: the service's address comes per case.
b64url() { base64 -w0 | tr '+/' '-_' | tr -d '='; }
token="h.$(printf '{"aud":"u1","eid":"bench","lvl":0}' | b64url).s"
ca_b64=$(base64 -w0 <"$certs/ca.pem")
login() {
  mkdir -p "$work/auth"
  printf '{"serverAddress":"%s","certificate":"%s","token":"%s","encoding":"UTF-8","sizeOfUploadableFileChunk":1048576,"maxNumberOfUploadableSourceFiles":100,"maxTotalSizeOfUploadableSourceFiles":1048576,"maxTotalSizeOfUploadableDatasetFiles":1048576}\n' \
    "$1" "$ca_b64" "$token" >"$work/auth/.vrex_auth"
}

start_service() {
  "$ref" -print-scenario "$1" -bytes "$bytes" -files "$files" -data "$data" >"$work/scenario.json"
  rm -f "$work/port"
  "$build/fake-front" -cert "$certs/server.pem" -key "$certs/server.key" \
    -scenario "$work/scenario.json" -port-file "$work/port" -time-limit 1800s >/dev/null 2>"$work/service.log" &
  service=$!
  for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || { echo "fake service did not start:" >&2; cat "$work/service.log" >&2; exit 1; }
  addr="localhost:$(cat "$work/port")"
}
stop_service() { kill "$service"; wait "$service" 2>/dev/null || true; service=""; }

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
  start_service "$case"
  login "$addr"
  for _ in $(seq 1 "$repeat"); do
    for who in vrex reference; do
      rm -rf "$work/out"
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
  stop_service
done

awk -v name=download -v rss=1 -f "$(dirname "$0")/../ratios.awk" "$results"
