// The main of a test program whose tests are built for AVX2 and FMA. It is built for the
// baseline, and asks the processor before any test's code can run: on one without AVX2 the
// whole program is reported as skipped (CTest's SKIP_RETURN_CODE) rather than failing on an
// illegal instruction.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/KernelBuild.h"

int main(int argc, char** argv) {
    if (!Quve::CpuHasAvx2Fma()) {
        std::printf("skipped: this processor or its operating system does not run AVX2 and FMA code\n");
        return QUVE_SKIP_RETURN_CODE;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
