#!/usr/bin/env bash
# Instructions per SampleFrame on a 480 x 270 frame, from callgrind, for an ordinary picture and
# a letterboxed film, each beside the straightforward sampler (std::pow and std::cbrt per
# sample) on the same frame. Usage: bench/zone-sampler-callgrind.sh [build/native]
set -euo pipefail
build=${1:-build/native}
here=$(dirname "$0")
driver="$build/bench/zone_sampler_driver"
for kind in picture letterboxed; do
    extra=()
    [ "$kind" = letterboxed ] && extra=(letterboxed)
    fast=$("$here/callgrind-per-frame" 10 110 "$driver" {} "${extra[@]}")
    slow=$("$here/callgrind-per-frame" 2 12 "$driver" {} "${extra[@]}" reference)
    echo "$kind: $fast instructions per SampleFrame, reference $slow ($(awk "BEGIN { printf \"%.2f\", $slow / $fast }") times as many)"
done
