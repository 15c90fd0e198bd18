// The zone sampler's kernels built for processors with AVX2 and FMA (see ZoneSamplerKernels.h):
// the same source as the baseline's, its multiply-adds fused and its lanes in VEX encoding.
#include "capture/ZoneSamplerKernels.inl"

namespace Quve {

const ZoneSamplerKernels& Avx2BuildZoneSamplerKernels() {
    static constexpr ZoneSamplerKernels kernels{ConvertGrid, MeanOfNearest};
    return kernels;
}

} // namespace Quve
