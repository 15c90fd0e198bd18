#!/usr/bin/env bash
# Instructions per SampleFrame on a 480 x 270 frame, from callgrind, for an ordinary picture and
# a letterboxed film, each beside the straightforward sampler (std::pow and std::cbrt per
# sample) on the same frame; where the sampler chooses its AVX2 kernels, the baseline ones too.
# Usage: bench/zone-sampler-callgrind.sh [build/native]
set -euo pipefail
build=${1:-build/native}
here=$(dirname "$0")
driver="$build/bench/zone_sampler_driver"
for kind in picture letterboxed; do
    extra=()
    [ "$kind" = letterboxed ] && extra=(letterboxed)
    kernels=$("$driver" 0 2>&1 >/dev/null | sed 's/^kernels: //')
    fast=$("$here/callgrind-per-frame" 10 110 "$driver" {} "${extra[@]}")
    slow=$("$here/callgrind-per-frame" 2 12 "$driver" {} "${extra[@]}" reference)
    echo "$kind ($kernels kernels): $fast instructions per SampleFrame, reference $slow ($(awk "BEGIN { printf \"%.2f\", $slow / $fast }") times as many)"
    if [ "$kernels" != baseline ]; then
        base=$("$here/callgrind-per-frame" 10 110 "$driver" {} "${extra[@]}" baseline)
        echo "$kind (baseline kernels): $base instructions per SampleFrame ($(awk "BEGIN { printf \"%.2f\", $slow / $base }") times as many)"
    fi
done
