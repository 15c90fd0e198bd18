#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/FastOklab.h"
#include "capture/ZoneSampler.h"
#include "common/KernelBuild.h"

// The zone sampler's arithmetic per zone, built from one source (ZoneSamplerKernels.inl) twice:
// for any x86-64 processor, and once more with AVX2 and FMA where the build can, for the
// processors that have them. A sampler takes one set when it is made.
namespace Quve {

struct ZoneSamplerKernels {
    // The OKLab colours of the pixels at corner + offsets[i] for i < count into samples, count
    // included, and their sum. offsets holds count rounded up to whole groups of four; the pads
    // may point anywhere in the frame and count for nothing.
    Float3 (*convertGrid)(const SrgbLmsTable& lms, const uint8_t* corner, const size_t* offsets,
                          uint32_t count, ZoneSampleList& samples, ZoneConversionScratch& scratch);
    // NearestSamplesMean given the sum of the samples.
    Float3 (*meanOfNearest)(const ZoneSampleList& samples, Float3 sum, uint64_t* ranking);
};

// The kernels of build, or null where this program has no such build or the processor cannot
// run it.
const ZoneSamplerKernels* ZoneSamplerKernelsFor(KernelBuild build);

// The AVX2 set, from capture/ZoneSamplerAvx2.cpp where the build has it; only for
// ZoneSamplerKernelsFor, which asks the processor first.
const ZoneSamplerKernels& Avx2BuildZoneSamplerKernels();

// std::nth_element on keys[0, count) at k, for the rare crowded slice of the ranking. It is
// compiled only with the baseline's options: an instance of a library template made with AVX2
// enabled could otherwise stand in for the baseline's at link time, as both share its name.
void SelectSmallestKeys(uint64_t* keys, uint32_t count, uint32_t k);

} // namespace Quve
