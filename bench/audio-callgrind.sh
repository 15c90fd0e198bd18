#!/usr/bin/env bash
# Instructions per analyzer Process (one 60 Hz frame, one 2048-point FFT), from callgrind: 800
# samples at 48 kHz, and 3200 at 192 kHz (decimation by 4 included), with their ratio; then the
# 48 kHz frame with the baseline build of the kernels (the one a processor without AVX2 runs).
# Usage: bench/audio-callgrind.sh [build/native]
set -euo pipefail
build=${1:-build/native}
here=$(dirname "$0")
at48=$("$here/callgrind-per-frame" 60 660 "$build/bench/audio_frame_driver" {})
at192=$("$here/callgrind-per-frame" 60 660 "$build/bench/audio_frame_driver" {} 192000)
echo "Process at 48 kHz: $at48 instructions per frame"
echo "Process at 192 kHz: $at192 instructions per frame ($(awk "BEGIN { printf \"%.2f\", $at192 / $at48 }") x the 48 kHz frame)"
baseline=$("$here/callgrind-per-frame" 60 660 "$build/bench/audio_frame_driver" {} 48000 baseline)
echo "Process at 48 kHz, baseline kernels: $baseline instructions per frame"
