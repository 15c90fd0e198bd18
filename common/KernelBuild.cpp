#include "common/KernelBuild.h"

// For QUVE_SIMD4_SSE2: the check is made where the lanes are SSE2 (x86-64).
#include "common/Simd4.h"

#if defined(QUVE_SIMD4_SSE2)
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace Quve {

namespace {

#if defined(QUVE_SIMD4_SSE2)
// CPUID leaf 1, ECX: FMA (bit 12), OSXSAVE (27: the OS enabled XGETBV), AVX (28); leaf 7
// subleaf 0, EBX: AVX2 (bit 5). XCR0 bits 1 and 2: the OS saves the XMM and YMM registers
// (Intel SDM vol. 1, 14.3 "Detection of Intel AVX instructions").
constexpr uint32_t FmaBit = 1u << 12;
constexpr uint32_t OsXsaveBit = 1u << 27;
constexpr uint32_t AvxBit = 1u << 28;
constexpr uint32_t Avx2Bit = 1u << 5;
constexpr uint64_t XmmYmmState = 0x6;

struct CpuidLeaf {
    uint32_t eax, ebx, ecx, edx;
};

#if defined(_MSC_VER)
CpuidLeaf Cpuid(uint32_t leaf, uint32_t subleaf) {
    int registers[4] = {};
    __cpuidex(registers, static_cast<int>(leaf), static_cast<int>(subleaf));
    return {static_cast<uint32_t>(registers[0]), static_cast<uint32_t>(registers[1]),
            static_cast<uint32_t>(registers[2]), static_cast<uint32_t>(registers[3])};
}
uint32_t HighestLeaf() {
    return Cpuid(0, 0).eax;
}
uint64_t EnabledStateComponents() {
    return _xgetbv(0);
}
#else
CpuidLeaf Cpuid(uint32_t leaf, uint32_t subleaf) {
    CpuidLeaf r{};
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}
uint32_t HighestLeaf() {
    return __get_cpuid_max(0, nullptr);
}
// XGETBV by hand: GCC's _xgetbv needs the whole file built with -mxsave.
uint64_t EnabledStateComponents() {
    uint32_t low = 0;
    uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
}
#endif

bool DetectAvx2Fma() {
    if (HighestLeaf() < 7) {
        return false;
    }
    const uint32_t features = Cpuid(1, 0).ecx;
    const uint32_t needed = FmaBit | OsXsaveBit | AvxBit;
    if ((features & needed) != needed) {
        return false;
    }
    if ((EnabledStateComponents() & XmmYmmState) != XmmYmmState) {
        return false;
    }
    return (Cpuid(7, 0).ebx & Avx2Bit) != 0;
}
#else
bool DetectAvx2Fma() {
    return false;
}
#endif

} // namespace

bool CpuHasAvx2Fma() {
    static const bool has = DetectAvx2Fma();
    return has;
}

KernelBuild FastestKernelBuild() {
    return CpuHasAvx2Fma() ? KernelBuild::Avx2Fma : KernelBuild::Baseline;
}

const char* KernelBuildName(KernelBuild build) {
    return build == KernelBuild::Avx2Fma ? "AVX2+FMA" : "baseline";
}

} // namespace Quve
