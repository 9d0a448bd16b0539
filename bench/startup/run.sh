#!/usr/bin/env bash
# bench/startup/run.sh <build-dir>: CPU time of `vrex --version` and `vrex help` of the release
# executable beside a Go hello-world built here, 50 alternating runs each, medians. Last line:
#   startup: version ratio X.XX, help ratio Y.YY, size MiB S   (ours / the hello-world's)
# Environment: VREX_RELEASE_BUILD_DIR (default build-release), STARTUP_BENCH_RUNS (default 50).
set -euo pipefail
build=${1:?usage: run.sh <build-dir>}
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
release=${VREX_RELEASE_BUILD_DIR:-build-release}

cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVREX_RELEASE=ON >/dev/null
cmake --build "$release" -j 2 --target vrex >/dev/null

out=$build/startup
mkdir -p "$out"
(cd "$here/hello" && GO111MODULE=off GOFLAGS= CGO_ENABLED=0 GOPATH="$out/gopath" \
  GOCACHE="$out/gocache" go build -o "$out/hello" .)

python3 "$here/measure.py" "$PWD/$release/vrex" "$out/hello" "${STARTUP_BENCH_RUNS:-50}"
