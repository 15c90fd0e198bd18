#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/KernelBuild.h"

namespace QuveTest {

// The name gtest gives a test run for one build of kernels compiled twice.
inline std::string KernelBuildParamName(const testing::TestParamInfo<Quve::KernelBuild>& info) {
    return info.param == Quve::KernelBuild::Avx2Fma ? "Avx2Fma" : "Baseline";
}

} // namespace QuveTest
