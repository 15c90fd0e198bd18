// The FFT's kernels once more, built for AVX2 and FMA (quve_avx2_fma_sources); RealFft chooses
// them where the processor has both.
#include "audio/RealFftKernels.inl"

namespace Quve {

const RealFftKernels::Entry RealFftKernels::Avx2Fma = {Transform, Magnitudes};

} // namespace Quve
