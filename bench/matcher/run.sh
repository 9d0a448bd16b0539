#!/usr/bin/env bash
# bench/matcher/run.sh <build dir>: ignore matching over a generated tree of 100,000 files, ours
# against `git check-ignore --stdin` on the same files and ignore files; the last line is the
# speed ratio (files per second, ours / git; above 1: ours is faster).
set -euo pipefail
build=${1:?usage: run.sh <build dir>}
cmake --build "$build" --target matcher_bench >/dev/null
exec "$build/bench/matcher/matcher_bench"
