#pragma once

#include <gtest/gtest.h>

#include "audio/RealFft.h"
#include "common/KernelBuild.h"
#include "tests/common/KernelBuildParam.h"

namespace QuveTest {

// The fixture of a test run once for each build of the audio kernels. A build this program
// lacks or this processor cannot run is skipped, with the reason.
class EachKernelBuild : public testing::TestWithParam<Quve::KernelBuild> {
protected:
    void SetUp() override {
        if (!Quve::RealFft::Runs(GetParam())) {
            GTEST_SKIP() << "this program has no AVX2 build of the kernels, or this processor cannot run it";
        }
    }
};

} // namespace QuveTest

// Runs the TEST_Ps of fixture (a class derived from EachKernelBuild) for both builds.
#define QUVE_FOR_EACH_KERNEL_BUILD(fixture)                                                                  \
    INSTANTIATE_TEST_SUITE_P(Builds, fixture,                                                                \
                             testing::Values(Quve::KernelBuild::Baseline, Quve::KernelBuild::Avx2Fma),       \
                             QuveTest::KernelBuildParamName)
