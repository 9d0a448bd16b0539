#!/usr/bin/env bash
# bench/path/run.sh <build-dir>: the built client against the Go references of the download and
# upload benchmarks (grpc-go) on a real network path instead of loopback. Needs root.
#
# Two network namespaces, the client's and the service's, joined by a bridge in a third; the
# client's link runs through a user-space switch and a wire filter that delay it (and drop
# packets). In the service's namespace the fake Front service, and nginx in front of it
# (grpc_pass, TLS at nginx, no body size limit). Each flow is run by both clients, straight to
# the service and through nginx: a download of one file of 1 GiB, a download of 20,000 files of
# 1 KiB, an upload (`vrex run`) of a tree of one 64 MiB file. Paths: 40 ms round trip, and 80 ms
# with 0.5% loss each way. Before the runs of a path, the link's own speed: one plain TLS stream
# of the large download's size over it (path-link), and the round trip it met.
#
# Each run prints "<path> <via> <flow> <who> seconds=W cpu_seconds=C maxrss_kib=R retrans_srv=S
# retrans_cli=T" (TCP segments sent again on the service's and the client's side). Then, per
# path and way: the link, each client's best speed on the two large flows, and the ratios
# (reference time / ours) per flow, best run and median run; and a line with each client's best,
# median and worst time per flow, the spread that tells a lossy link's noise from a slower
# client (compare it over PATH_BENCH_REPEAT=5 or more). The last line gathers the ratios:
#   path: 40ms direct dl X/Y small X/Y up X/Y; 40ms nginx ...; max rss MiB R
# (X best, Y median; R our client's peak memory over all runs).
#
# Environment: PATH_BENCH_BYTES (large download, default 1073741824), PATH_BENCH_FILES (20000),
# PATH_BENCH_UPLOAD_BYTES (67108864), PATH_BENCH_REPEAT (runs of each client, flow and way,
# default 3), PATH_BENCH_PATHS (default "40 80:0.5": round trip in ms, and loss in percent each
# way), PATH_BENCH_FLOWS (default "dl small up"), PATH_BENCH_WAYS (default "direct nginx").
# It installs what it needs (vde-switch, vde-wirefilter, nginx) and stops everything it started.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/../lib.sh"
bytes=${PATH_BENCH_BYTES:-1073741824}
files=${PATH_BENCH_FILES:-20000}
upload_bytes=${PATH_BENCH_UPLOAD_BYTES:-67108864}
repeat=${PATH_BENCH_REPEAT:-3}
paths=${PATH_BENCH_PATHS:-40 80:0.5}
flows=${PATH_BENCH_FLOWS:-dl small up}
ways=${PATH_BENCH_WAYS:-direct nginx}
chunk=1048576

[ "$(id -u)" -eq 0 ] || { echo "bench/path needs root (network namespaces)" >&2; exit 1; }
need=()
command -v vde_switch >/dev/null || need+=(vde-switch)
command -v wirefilter >/dev/null || need+=(vde-wirefilter)
command -v nginx >/dev/null || need+=(nginx)
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}" >/dev/null
fi

bench_begin "${1:?usage: run.sh <build-dir>}" vrex download_reference upload_reference_client \
  fake_front path_link
vrex=$build/vrex
dlref=$build/download-reference
upref=$build/upload-reference-client
link=$build/path-link

tag=vp$$
ns_net=$tag-net ns_cli=$tag-cli ns_srv=$tag-srv
cli_ip=10.77.91.1 srv_ip=10.77.91.2
wirefilter_pid="" nginx_pid="" link_pid=""

stop_pid() {
  # A process group (wire filter) or one process; waited for when it is our child.
  [ -n "$1" ] || return 0
  kill -- "$1" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 -- "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 -- "$1" 2>/dev/null || true
  wait "${1#-}" 2>/dev/null || true
}

path_cleanup() {
  set +e
  stop_pid "$nginx_pid"
  stop_pid "$link_pid"
  stop_pid "$wirefilter_pid"
  [ -s "$work/vde.pid" ] && stop_pid "$(cat "$work/vde.pid")"
  for ns in "$ns_cli" "$ns_srv" "$ns_net"; do ip netns del "$ns" 2>/dev/null; done
  bench_cleanup
}
trap path_cleanup EXIT
trap 'exit 130' INT TERM

in_cli() { ip netns exec "$ns_cli" "$@"; }
in_srv() { ip netns exec "$ns_srv" "$@"; }

# The certificates: the service's address must be in the server certificate.
mkdir -p "$work/certs"
certs=$work/certs
(
  cd "$certs"
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ca.key 2>/dev/null
  openssl req -x509 -new -key ca.key -subj "/CN=path bench CA" -days 30 -sha256 \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    -out ca.pem 2>/dev/null
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out server.key 2>/dev/null
  openssl req -new -key server.key -subj "/CN=$srv_ip" -out server.csr 2>/dev/null
  printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=serverAuth" "subjectAltName=IP:$srv_ip" >server.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -sha256 \
    -extfile server.ext -out server.pem 2>/dev/null
)

# The network: client --veth-- [br-delay -- tap A ~ switch ~ wire filter ~ tap B -- br0] --veth-- service
for ns in "$ns_net" "$ns_cli" "$ns_srv"; do ip netns add "$ns"; ip -n "$ns" link set lo up; done
ip -n "$ns_net" link add br0 type bridge
ip -n "$ns_net" link add br1 type bridge
ip -n "$ns_net" link add s1 type veth peer name s0 netns "$ns_srv"
ip -n "$ns_net" link add c1 type veth peer name c0 netns "$ns_cli"
ip -n "$ns_net" tuntap add dev tapa mode tap
ip -n "$ns_net" tuntap add dev tapb mode tap
ip -n "$ns_net" link set s1 master br0
ip -n "$ns_net" link set tapb master br0
ip -n "$ns_net" link set c1 master br1
ip -n "$ns_net" link set tapa master br1
for dev in br0 br1 s1 c1 tapa tapb; do ip -n "$ns_net" link set "$dev" up; done
ip -n "$ns_srv" addr add "$srv_ip/24" dev s0
ip -n "$ns_cli" addr add "$cli_ip/24" dev c0
ip -n "$ns_srv" link set s0 up
ip -n "$ns_cli" link set c0 up
# Static neighbours: an address resolution over the delayed link would add a round trip to
# the first connection.
ip -n "$ns_cli" neigh add "$srv_ip" lladdr "$(ip netns exec "$ns_srv" cat /sys/class/net/s0/address)" \
  dev c0 nud permanent
ip -n "$ns_srv" neigh add "$cli_ip" lladdr "$(ip netns exec "$ns_cli" cat /sys/class/net/c0/address)" \
  dev s0 nud permanent
# Every connection starts from scratch: nothing learnt by one run (slow-start threshold) is
# kept for the next.
for ns in "$ns_cli" "$ns_srv"; do ip netns exec "$ns" sysctl -q -w net.ipv4.tcp_no_metrics_save=1; done
ip netns exec "$ns_net" vde_switch --daemon --hub --tap tapa --sock "$work/vde" \
  --pidfile "$work/vde.pid" </dev/null >"$work/vde.log" 2>&1

# start_wirefilter <one-way delay ms> <loss percent>
start_wirefilter() {
  local args=(-v "$work/vde:tap://tapb" -d "$1")
  [ "$2" = 0 ] || args+=(-l "$2")
  rm -f "$work/wirefilter.pid"
  # Its own process group, so that the pipe and the filter stop together.
  # shellcheck disable=SC2016  # expanded by the inner shell
  ip netns exec "$ns_net" setsid sh -c 'echo $$ >"$0"; sleep infinity | exec wirefilter "$@"' \
    "$work/wirefilter.pid" "${args[@]}" </dev/null >"$work/wirefilter.log" 2>&1 &
  for _ in $(seq 1 50); do [ -s "$work/wirefilter.pid" ] && break; sleep 0.1; done
  wirefilter_pid=-$(cat "$work/wirefilter.pid")
}

# The fake service on the service's address, and nginx in front of it.
start_service() {
  rm -f "$work/port"
  ip netns exec "$ns_srv" "$build/fake-front" -host "$srv_ip" -cert "$certs/server.pem" -key "$certs/server.key" \
    -scenario "$work/scenario.json" -port-file "$work/port" -time-limit 3600s \
    >/dev/null 2>"$work/service.log" &
  service=$!
  for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || { echo "fake service did not start:" >&2; cat "$work/service.log" >&2; exit 1; }
  mkdir -p "$work/nginx"
  cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
user root;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen $srv_ip:8443 ssl http2;
    ssl_certificate $certs/server.pem;
    ssl_certificate_key $certs/server.key;
    client_max_body_size 0;
    location / { grpc_pass grpcs://$srv_ip:$(cat "$work/port"); }
  }
}
EOF
  ip netns exec "$ns_srv" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" </dev/null >"$work/nginx/out.log" 2>&1 &
  nginx_pid=$!
  for _ in $(seq 1 100); do [ -s "$work/nginx/nginx.pid" ] && break; sleep 0.1; done
  [ -s "$work/nginx/nginx.pid" ] || { echo "nginx did not start:" >&2; cat "$work/nginx/out.log" "$work/nginx/error.log" >&2; exit 1; }
}

stop_service() {
  stop_pid "$nginx_pid"
  nginx_pid=""
  rm -f "$work/nginx/nginx.pid"
  bench_stop_service
}

# retransmitted <namespace>: TCP segments sent again in it so far.
retransmitted() {
  ip netns exec "$1" nstat -asz TcpRetransSegs | awk '/TcpRetransSegs/ { print $2 }'
}

# run_one <path> <via> <flow> <who> <address>
run_one() {
  local path=$1 via=$2 flow=$3 who=$4 address=$5 line
  rm -rf "$work/out"
  sync
  local srv_before cli_before
  srv_before=$(retransmitted "$ns_srv")
  cli_before=$(retransmitted "$ns_cli")
  case $flow/$who in
    dl/vrex | small/vrex)
      line=$(in_cli env VREX_AUTH_DIR="$work/auth" "$dlref" -measure -- "$vrex" download a/b/c "$work/out" 2>&1 >/dev/null | tail -1) ;;
    dl/reference | small/reference)
      line=$(in_cli "$dlref" -measure -- "$dlref" -addr "$address" -ca "$certs/ca.pem" -dest "$work/out" 2>&1 >/dev/null | tail -1) ;;
    up/vrex)
      line=$(in_cli env VREX_AUTH_DIR="$work/auth" "$dlref" -measure -- "$vrex" run -e "$work/up/main.py" --hide-client-log 2>&1 >"$work/answer" | tail -1) ;;
    up/reference)
      line=$(in_cli "$dlref" -measure -- "$upref" -addr "$address" -ca "$certs/ca.pem" -dir "$work/up" -chunk "$chunk" 2>&1 >"$work/answer" | tail -1) ;;
  esac
  case $line in seconds=*) ;; *) echo "$path $via $flow $who failed: $line" >&2; exit 1 ;; esac
  case $flow in
    dl) bench_check_out 1 "$bytes" "$who" ;;
    small) bench_check_out "$files" $((files * 1024)) "$who" ;;
    up) grep -q "^received " "$work/answer" || { echo "$who: unexpected answer" >&2; cat "$work/answer" >&2; exit 1; } ;;
  esac
  # What TCP did meanwhile: segments the service's side sent again, and the client's side.
  line="$line retrans_srv=$(($(retransmitted "$ns_srv") - srv_before))"
  line="$line retrans_cli=$(($(retransmitted "$ns_cli") - cli_before))"
  echo "$path $via $flow $who $line"
  echo "$path $via $flow $who $line" | sed 's/[a-z_]*=//g' >>"$work/results"
}

mkdir -p "$work/up"
echo 'print("bench")' >"$work/up/main.py"
"$upref" -write-large "$work/up/bench.bin" -bytes "$upload_bytes"
bench_describe_work_dir
: >"$work/results"
: >"$work/links"

for p in $paths; do
  rtt=${p%%:*}
  loss=0
  [ "$p" = "$rtt" ] || loss=${p#*:}
  name=${rtt}ms
  [ "$loss" = 0 ] || name=${rtt}ms+${loss}%loss
  start_wirefilter $((rtt / 2)) "$loss"

  # The link alone: one TLS stream of the large download's size.
  rm -f "$work/link.port"
  ip netns exec "$ns_srv" "$link" -serve "$srv_ip" -port-file "$work/link.port" -cert "$certs/server.pem" \
    -key "$certs/server.key" -bytes "$bytes" >/dev/null 2>"$work/link.log" &
  link_pid=$!
  for _ in $(seq 1 100); do [ -s "$work/link.port" ] && break; sleep 0.1; done
  l=$(in_cli "$link" -fetch "$srv_ip:$(cat "$work/link.port")" -ca "$certs/ca.pem")
  stop_pid "$link_pid"
  link_pid=""
  echo "$name link $l"
  echo "$name $l" | sed 's/[a-z_]*=//g' >>"$work/links"

  for flow in $flows; do
    case $flow in
      dl) "$dlref" -print-scenario large -bytes "$bytes" >"$work/scenario.json" ;;
      small) "$dlref" -print-scenario small -files "$files" >"$work/scenario.json" ;;
      up) "$upref" -print-scenario >"$work/scenario.json" ;;
    esac
    start_service
    for via in $ways; do
      if [ "$via" = direct ]; then address=$srv_ip:$(cat "$work/port"); else address=$srv_ip:8443; fi
      bench_login "$address" "$chunk" 10 $((upload_bytes + 4096)) 0
      for _ in $(seq 1 "$repeat"); do
        for who in vrex reference; do run_one "$name" "$via" "$flow" "$who" "$address"; done
      done
    done
    rm -rf "$work/out"
    stop_service
  done
  stop_pid "$wirefilter_pid"
  wirefilter_pid=""
done

# Lines: "<path> <via> <flow> <who> wall cpu rss"; links: "<path> rtt seconds bytes mbps".
awk -v bytes="$bytes" -v upload="$upload_bytes" -v flows="$flows" '
  function sort(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  }
  function spread(k) {
    return sprintf("%.2f/%.2f/%.2f s", pick("best", k), pick("median", k), pick("worst", k))
  }
  function pick(which, k,   a, i, n) {
    n = runs[k]
    for (i = 1; i <= n; i++) a[i] = walls[k, i]
    sort(a, n)
    if (which == "best") return a[1]
    if (which == "worst") return a[n]
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  FILENAME == ARGV[1] { rtt[$1] = $2; link[$1] = $5; next }
  {
    k = $1 SUBSEP $2 SUBSEP $3 SUBSEP $4
    walls[k, ++runs[k]] = $5
    if (!(($1, $2) in seen)) { seen[$1, $2] = 1; order[++ways] = $1 SUBSEP $2 }
    if ($4 == "vrex" && $7 + 0 > maxrss) maxrss = $7 + 0
  }
  END {
    nf = split(flows, fl, " ")
    label["dl"] = "download"; label["small"] = "small files"; label["up"] = "upload"
    size["dl"] = bytes; size["up"] = upload
    last = "path:"
    for (w = 1; w <= ways; w++) {
      split(order[w], pv, SUBSEP)
      line = sprintf("%s %s: link %.1f MB/s (round trip %s ms)", pv[1], pv[2], link[pv[1]], rtt[pv[1]])
      short = ""
      runs_line = ""
      for (f = 1; f <= nf; f++) {
        base = pv[1] SUBSEP pv[2] SUBSEP fl[f]
        if (!((base SUBSEP "vrex") in runs)) continue
        ob = pick("best", base SUBSEP "vrex"); rb = pick("best", base SUBSEP "reference")
        om = pick("median", base SUBSEP "vrex"); rm = pick("median", base SUBSEP "reference")
        line = line sprintf("; %s %.2f (median %.2f)", label[fl[f]], rb / ob, rm / om)
        if (fl[f] in size)
          line = line sprintf(", vrex %.1f MB/s, reference %.1f MB/s", size[fl[f]] / ob / 1e6, size[fl[f]] / rb / 1e6)
        short = short sprintf(" %s %.2f/%.2f", fl[f], rb / ob, rm / om)
        runs_line = runs_line sprintf("%s %s vrex %s, reference %s", runs_line == "" ? "" : ";",
          fl[f], spread(base SUBSEP "vrex"), spread(base SUBSEP "reference"))
      }
      print line
      # Whether a ratio below 1 is the link or the client: how far each client spread over its runs.
      printf "%s %s runs (best/median/worst):%s\n", pv[1], pv[2], runs_line
      last = last sprintf("%s %s %s%s", w > 1 ? ";" : "", pv[1], pv[2], short)
    }
    printf "%s; max rss MiB %d\n", last, (maxrss + 1023) / 1024
  }' "$work/links" "$work/results"
