#!/usr/bin/env bash
# Instructions per engine frame in each mode, measured with callgrind: the difference of two
# runs (60 and 660 frames) divided by 600, so start-up and the first frames drop out and 20
# tempo estimates are included. Usage: bench/engine-callgrind.sh [build/native]
set -euo pipefail
build=${1:-build/native}
driver="$build/bench/engine_frame_driver"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$driver" "$1" "$2" >/dev/null 2>"$out/log"
    callgrind_annotate "$out/cg" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}

names=(Scene Ambient Music Sync)
for mode in 0 1 2 3; do
    short=$(instructions "$mode" 60)
    long=$(instructions "$mode" 660)
    echo "${names[$mode]}: $(((long - short) / 600)) instructions per frame"
done
