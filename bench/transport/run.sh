#!/usr/bin/env bash
# bench/transport/run.sh <build-dir>: moves 1 GiB of compressible and of random data up (Run) and
# down (DownloadFiles) through the fake Front service on loopback, once with this client's
# transport (transport_bench) and once with the Go reference client (grpc-go), and compares
# throughput and client CPU time. The last line is
#   transport: throughput ratio X.XX, cpu ratio Y.YY      (ours / reference, all runs together)
# Environment: TRANSPORT_BENCH_BYTES (default 1073741824), TRANSPORT_BENCH_CHUNK (1048576),
# TRANSPORT_BENCH_REPEAT (default 1; with more, each client's best run of a case counts).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/../lib.sh"
bytes=${TRANSPORT_BENCH_BYTES:-1073741824}
chunk=${TRANSPORT_BENCH_CHUNK:-1048576}
repeat=${TRANSPORT_BENCH_REPEAT:-1}

bench_begin "${1:?usage: run.sh <build-dir>}" transport_bench transport_reference_client fake_front
ours=$build/transport_bench
ref=$build/transport-reference-client

for kind in compressible random; do
  "$ours" -dump-block "$kind" >"$work/ours.$kind"
  "$ref" -dump-block "$kind" >"$work/ref.$kind"
  cmp -s "$work/ours.$kind" "$work/ref.$kind" || { echo "payload blocks differ ($kind)" >&2; exit 1; }
done

"$ref" -print-scenario -bytes "$bytes" -chunk "$chunk" >"$work/scenario.json"
bench_start_service 1800s

results=$work/results
for mode in push pull; do
  for kind in compressible random; do
    for _ in $(seq 1 "$repeat"); do
      "$ours" -addr "$addr" -ca "$certs/ca.pem" -mode "$mode" -data "$kind" -bytes "$bytes" -chunk "$chunk" | tee -a "$results"
      "$ref" -addr "$addr" -ca "$certs/ca.pem" -mode "$mode" -data "$kind" -bytes "$bytes" -chunk "$chunk" | tee -a "$results"
    done
  done
done

# Best run per client and case (least wall time; least CPU), then per-case and overall ratios.
awk '
  function val(field,   kv) { split(field, kv, "="); return kv[2] + 0 }
  {
    key = $2 " " $3; who = $1
    bytes[key] = val($4); s = val($5); c = val($6)
    if (!((who, key) in wall) || s < wall[who, key]) wall[who, key] = s
    if (!((who, key) in cpu) || c < cpu[who, key]) cpu[who, key] = c
    keys[key] = 1
  }
  END {
    for (k in keys) {
      printf "%-18s throughput ratio %.2f, cpu ratio %.2f\n", k, wall["reference", k] / wall["vrex", k], cpu["vrex", k] / cpu["reference", k]
      tb += bytes[k]; ow += wall["vrex", k]; rw += wall["reference", k]; oc += cpu["vrex", k]; rc += cpu["reference", k]
    }
    printf "transport: throughput ratio %.2f, cpu ratio %.2f\n", rw / ow, oc / rc
  }' "$results"
