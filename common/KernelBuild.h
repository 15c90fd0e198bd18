#pragma once

namespace Quve {

// Which build of a kernel compiled twice from one source runs: the baseline one (SSE2, which
// every x86-64 processor has, or the plain C++ lanes) or the one for AVX2 and FMA.
enum class KernelBuild { Baseline, Avx2Fma };

// Whether this processor and the operating system run AVX2 and FMA code (the OS must save the
// YMM registers on a thread switch). Asked of the processor once; false where the lanes are
// plain C++.
bool CpuHasAvx2Fma();
// Avx2Fma where CpuHasAvx2Fma, Baseline elsewhere.
KernelBuild FastestKernelBuild();
// "baseline" or "AVX2+FMA", for what benchmarks and drivers print.
const char* KernelBuildName(KernelBuild build);

} // namespace Quve
