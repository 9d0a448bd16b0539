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
# Before them, the small case's floor: each small run is followed by download-file-floor
# (file_floor.cpp), which makes the same files the way the client must (unnamed and linked, or
# a temporary name and a rename) and nothing else, measured the same way; the line
#   download floor: small cpu ours X.XX s, floor Y.YY s, ratio Z.ZZ; median of N: ...
# gives our small-case CPU time over the floor's (best run of each; median runs).
# The first line names the file system of the work directory (the temporary directory: set
# TMPDIR to measure another) and the machine's load when the runs begin. Before each run the
# cache is flushed (sync), untimed.
# Environment: DOWNLOAD_BENCH_BYTES (default 1073741824), DOWNLOAD_BENCH_FILES (100000),
# DOWNLOAD_BENCH_DATA (random; or compressible), DOWNLOAD_BENCH_REPEAT (runs of each client and
# case, default 1), DOWNLOAD_BENCH_CLIENT (the client measured; default the built vrex, so that
# another build can be compared).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/../lib.sh"
bytes=${DOWNLOAD_BENCH_BYTES:-1073741824}
files=${DOWNLOAD_BENCH_FILES:-100000}
data=${DOWNLOAD_BENCH_DATA:-random}
repeat=${DOWNLOAD_BENCH_REPEAT:-1}

bench_begin "${1:?usage: run.sh <build-dir>}" vrex download_reference download_file_floor fake_front
vrex=${DOWNLOAD_BENCH_CLIENT:-$build/vrex}
ref=$build/download-reference
floor=$build/download-file-floor
bench_describe_work_dir

results=$work/results
for case in large small; do
  if [ "$case" = large ]; then n=1; total=$bytes; else n=$files; total=$((files * 1024)); fi
  "$ref" -print-scenario "$case" -bytes "$bytes" -files "$files" -data "$data" >"$work/scenario.json"
  bench_start_service 1800s
  bench_login "$addr"
  whos="vrex reference"
  [ "$case" = small ] && whos="$whos floor"
  for _ in $(seq 1 "$repeat"); do
    for who in $whos; do
      rm -rf "$work/out"
      # Each run starts with the disk idle: what the run before left in the cache (a buffered
      # writer's gigabyte, a tree's metadata) is written out first, not while the next is timed.
      sync
      if [ "$who" = vrex ]; then
        line=$(VREX_AUTH_DIR="$work/auth" "$ref" -measure -- "$vrex" download a/b/c "$work/out" 2>&1 >/dev/null | tail -1)
      elif [ "$who" = floor ]; then
        line=$("$ref" -measure -- "$floor" "$work/out" "$files" 1024 1000 2>&1 >/dev/null | tail -1)
      else
        line=$("$ref" -measure -- "$ref" -addr "$addr" -ca "$certs/ca.pem" -dest "$work/out" 2>&1 >/dev/null | tail -1)
      fi
      case $line in seconds=*) ;; *) echo "$who failed: $line" >&2; exit 1 ;; esac
      bench_check_out "$n" "$total" "$who"
      echo "$who $case $line"
      # seconds=W cpu_seconds=C maxrss_kib=R -> W C R
      if [ "$who" = floor ]; then
        echo "$line" | sed 's/[a-z_]*=//g' >>"$work/floor"
      else
        echo "$who $case $line" | sed 's/[a-z_]*=//g' >>"$results"
      fi
    done
  done
  rm -rf "$work/out"
  bench_stop_service
done

# Our small-case CPU time over the floor's: best runs, and median runs with more than one.
{ awk '$1 == "vrex" && $2 == "small" { print "ours", $4 }' "$results"; awk '{ print "floor", $2 }' "$work/floor"; } |
  awk 'function median(a, n,   i, j, t) {
         for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
         return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
       }
       $1 == "ours" { o[++no] = $2 } $1 == "floor" { f[++nf] = $2 }
       END {
         bo = o[1]; for (i = 2; i <= no; i++) if (o[i] < bo) bo = o[i]
         bf = f[1]; for (i = 2; i <= nf; i++) if (f[i] < bf) bf = f[i]
         line = sprintf("download floor: small cpu ours %.2f s, floor %.2f s, ratio %.2f", bo, bf, bo / bf)
         if (no > 1 && nf > 1) {
           mo = median(o, no); mf = median(f, nf)
           line = line sprintf("; median of %d: ours %.2f s, floor %.2f s, ratio %.2f", no < nf ? no : nf, mo, mf, mo / mf)
         }
         print line
       }'
bench_ratios download 1 "$results"
