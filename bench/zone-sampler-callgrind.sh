#!/usr/bin/env bash
# Instructions per SampleFrame on a 480 x 270 frame, measured with callgrind: the difference of
# two runs (10 and 110 frames) divided by 100, so start-up, frame generation and the first
# frames drop out. Usage: bench/zone-sampler-callgrind.sh [build/native]
set -euo pipefail
build=${1:-build/native}
driver="$build/bench/zone_sampler_driver"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$driver" "$@" >/dev/null 2>"$out/log"
    callgrind_annotate "$out/cg" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}

for kind in picture letterboxed; do
    extra=()
    [ "$kind" = letterboxed ] && extra=(letterboxed)
    short=$(instructions 10 "${extra[@]}")
    long=$(instructions 110 "${extra[@]}")
    echo "$kind: $(((long - short) / 100)) instructions per SampleFrame"
done
