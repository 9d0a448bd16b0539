# shellcheck shell=bash
# bench/lib.sh: what the benchmarks' run.sh scripts share, sourced by them after
# `set -euo pipefail`: building, the work directory and the line that describes it, the fake
# Front service, the built client's stored login, and the ratios of two clients over two cases.
#   . "$(dirname "$0")/../lib.sh"
#   bench_begin "$build" <targets>...    # sets build, certs, work
bench_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# bench_begin <build dir> <target>...: builds the targets (their output shown only when the build
# fails), then makes the work directory $work, removed at exit together with the service. Sets
# $build and $certs (the test certificates of the build: ca.pem, server.pem, server.key).
bench_begin() {
  build=$1
  shift
  certs=$build/test-certs
  local log
  log=$(mktemp)
  cmake --build "$build" --target "$@" -j 2 >"$log" || { cat "$log" >&2; rm -f "$log"; exit 1; }
  rm -f "$log"
  work=$(mktemp -d)
  service=""
  trap bench_cleanup EXIT
}

bench_cleanup() {
  if [ -n "$service" ]; then kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true; fi
  rm -rf "$work"
}

# bench_describe_work_dir: one line for the head of a benchmark's output with what its figures
# depend on besides the code: the file system under $work (a disk file system and tmpfs write
# very differently) and how busy the machine is as the runs begin.
#   work directory /tmp/tmp.XXXX: ext4 on /dev/vda; load average 0.52 0.31 0.20 on 2 cpus
bench_describe_work_dir() {
  local fs one five fifteen rest
  fs=$(findmnt -n -o FSTYPE,SOURCE -T "$work" 2>/dev/null | awk 'END { if (NR) print $1 " on " $2 }') ||
    fs=""
  # Without findmnt, the kernel's name of the file system kind ("ext2/ext3" for ext4 too).
  [ -n "$fs" ] || fs=$(stat -f -c %T "$work")
  read -r one five fifteen rest </proc/loadavg
  echo "work directory $work: $fs; load average $one $five $fifteen on $(nproc) cpus"
}

# bench_start_service <time limit>: the fake Front service with the scenario $work/scenario.json
# on a free loopback port; sets $service (its process) and $addr (localhost:<port>).
bench_start_service() {
  rm -f "$work/port"
  "$build/fake-front" -cert "$certs/server.pem" -key "$certs/server.key" \
    -scenario "$work/scenario.json" -port-file "$work/port" -time-limit "$1" >/dev/null 2>"$work/service.log" &
  service=$!
  for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || { echo "fake service did not start:" >&2; cat "$work/service.log" >&2; exit 1; }
  # shellcheck disable=SC2034  # read by the script that sources this
  addr="localhost:$(cat "$work/port")"
}

bench_stop_service() { kill "$service"; wait "$service" 2>/dev/null || true; service=""; }

# bench_login <address> [<chunk> <source files> <source bytes> <dataset bytes>]: the built
# client's stored login in $work/auth (its VREX_AUTH_DIR): the service at <address>, trusted
# through the test CA, with these upload limits (default 1048576 100 1048576 1048576).
bench_login() {
  local token
  token="h.$(printf '{"aud":"u1","eid":"bench","lvl":0}' | base64 -w0 | tr '+/' '-_' | tr -d '=').s"
  mkdir -p "$work/auth"
  printf '{"serverAddress":"%s","certificate":"%s","token":"%s","encoding":"UTF-8","sizeOfUploadableFileChunk":%s,"maxNumberOfUploadableSourceFiles":%s,"maxTotalSizeOfUploadableSourceFiles":%s,"maxTotalSizeOfUploadableDatasetFiles":%s}\n' \
    "$1" "$(base64 -w0 <"$certs/ca.pem")" "$token" "${2:-1048576}" "${3:-100}" "${4:-1048576}" \
    "${5:-1048576}" >"$work/auth/.vrex_auth"
}

# bench_ratios <name> [rss] [<file>]: the last lines of a benchmark that ran "vrex" and
# "reference" on the cases "large" and "small" (ratios.awk); rss 1 adds our peak memory.
bench_ratios() {
  awk -v name="$1" -v rss="${2:-}" -f "$bench_lib_dir/ratios.awk" "${@:3}"
}

# bench_check_out FILES BYTES WHO: ends the benchmark unless $work/out holds FILES files of BYTES
# bytes in all (WHO, the client that wrote them, is named in the message).
bench_check_out() {
  local want_files=$1 want_bytes=$2 got_files got_bytes
  got_files=$(find "$work/out" -type f | wc -l)
  got_bytes=$(find "$work/out" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  [ "$got_files" -eq "$want_files" ] && [ "$got_bytes" -eq "$want_bytes" ] ||
    { echo "$3 wrote $got_files files, $got_bytes bytes; want $want_files, $want_bytes" >&2; exit 1; }
}
