#!/usr/bin/env bash
# Instructions per SampleFrame on a 480 x 270 frame, from callgrind, for an ordinary picture and
# a letterboxed film. Usage: bench/zone-sampler-callgrind.sh [build/native]
set -euo pipefail
build=${1:-build/native}
here=$(dirname "$0")
driver="$build/bench/zone_sampler_driver"
echo "picture: $("$here/callgrind-per-frame" 10 110 "$driver" {}) instructions per SampleFrame"
echo "letterboxed: $("$here/callgrind-per-frame" 10 110 "$driver" {} letterboxed) instructions per SampleFrame"
