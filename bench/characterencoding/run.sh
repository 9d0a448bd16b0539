#!/usr/bin/env bash
# bench/characterencoding/run.sh <build dir>: UTF8ToCP949 against the C library's converter on the
# same text; the last line is the time ratio (below 1: ours is faster).
set -euo pipefail
build=${1:?usage: run.sh <build dir>}
cmake --build "$build" --target characterencoding_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/characterencoding/characterencoding_bench" --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json \
  >/dev/null 2>"$out.err" || { cat "$out.err" >&2; exit 1; }
rm -f "$out.err"
python3 - "$out" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
ratios = []
for text in ("log", "hangul"):
    ours, ref = runs[f"Ours/{text}"], runs[f"Iconv/{text}"]
    ratio = ours["real_time"] / ref["real_time"]
    ratios.append(ratio)
    print(f"{text:7} 16 KiB: UTF8ToCP949 {ours['real_time'] / 1e3:7.1f} us   "
          f"iconv {ref['real_time'] / 1e3:7.1f} us   time ratio {ratio:.2f}")
print(f"UTF8ToCP949 time / iconv time (worst of log, hangul): {max(ratios):.2f}")
PY
