#!/usr/bin/env bash
# Instructions per analyzer Process (800 samples, one 2048-point FFT) measured with callgrind:
# the difference of two runs (60 and 660 frames) divided by 600, so start-up and the signal's
# synthesis drop out. Usage: bench/audio-callgrind.sh [build/native]
set -euo pipefail
build=${1:-build/native}
driver="$build/bench/audio_frame_driver"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$driver" "$1" >/dev/null 2>"$out/log"
    callgrind_annotate "$out/cg" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}

short=$(instructions 60)
long=$(instructions 660)
echo "Process: $(((long - short) / 600)) instructions per frame"
