#pragma once

#include <cstdint>
#include <string>

namespace Quve {

// One reading of the process's own use of the machine.
struct ProcessSample {
    uint64_t cpuTime = 0;        // kernel plus user time, 100 ns units
    uint64_t now = 0;            // a steady clock, 100 ns units
    uint32_t processorCount = 1; // logical processors
    bool hasWorkingSet = false;  // the memory query succeeded
    uint64_t workingSetBytes = 0;
};

// CPU share and memory of the process from successive samples. The first sample only sets
// the baseline (the share stays 0); each later one averages over the time since the one
// before. A failed memory query keeps the previous figure.
class PerformanceMeter {
public:
    void Update(const ProcessSample& sample);

    // 100 means every logical processor fully busy with this process.
    double CpuPercent() const { return cpuPercent; }
    double MemoryMB() const { return memoryMB; }
    // "0.00 %" and "12 MB".
    std::wstring CpuText() const;
    std::wstring MemoryText() const;

private:
    uint64_t lastCpuTime = 0;
    uint64_t lastSampleTime = 0;
    double cpuPercent = 0.0;
    double memoryMB = 0.0;
};

} // namespace Quve
