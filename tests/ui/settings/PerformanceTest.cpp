#include "ui/settings/Performance.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

constexpr uint64_t Ms = 10000; // 100 ns units per millisecond
constexpr uint64_t MiB = 1048576;

TEST(PerformanceMeter, FirstSampleSetsTheBaselineThenSharesAreOfAllProcessors) {
    PerformanceMeter meter;
    meter.Update({5000 * Ms, 100000 * Ms, 8, true, 42 * MiB});
    EXPECT_EQ(meter.CpuText(), L"0.00 %");
    EXPECT_EQ(meter.MemoryText(), L"42 MB");

    // 60 ms of one processor in 500 ms is 12 % of it, 1.5 % of eight.
    meter.Update({5060 * Ms, 100500 * Ms, 8, true, 43 * MiB + MiB / 2 + 1});
    EXPECT_DOUBLE_EQ(meter.CpuPercent(), 1.5);
    EXPECT_EQ(meter.CpuText(), L"1.50 %");
    EXPECT_EQ(meter.MemoryText(), L"44 MB");
}

TEST(PerformanceMeter, FailedQueriesAndStalledClocksKeepSaneFigures) {
    PerformanceMeter meter;
    meter.Update({0, 1000 * Ms, 4, true, 30 * MiB});
    meter.Update({2000 * Ms, 2000 * Ms, 4, false, 0});
    EXPECT_DOUBLE_EQ(meter.CpuPercent(), 50.0);
    EXPECT_EQ(meter.MemoryText(), L"30 MB") << "a failed memory query keeps the last figure";

    // The same instant again: no division by zero, the share stays.
    meter.Update({2100 * Ms, 2000 * Ms, 4, true, 30 * MiB});
    EXPECT_DOUBLE_EQ(meter.CpuPercent(), 50.0);
    // A process time that went backwards reads as idle, not as a huge share.
    meter.Update({100 * Ms, 2500 * Ms, 4, true, 30 * MiB});
    EXPECT_DOUBLE_EQ(meter.CpuPercent(), 0.0);
    // No processor count counts as one.
    meter.Update({600 * Ms, 3500 * Ms, 0, true, 30 * MiB});
    EXPECT_DOUBLE_EQ(meter.CpuPercent(), 50.0);
}

} // namespace
} // namespace Quve
