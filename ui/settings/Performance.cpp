#include "ui/settings/Performance.h"

#include <algorithm>
#include <cwchar>

namespace Quve {
namespace {
constexpr double BytesPerMegabyte = 1048576.0;
constexpr size_t FigureTextCapacity = 32;

std::wstring FormatFigure(const wchar_t* format, double value) {
    wchar_t buffer[FigureTextCapacity] = {};
    const int length = std::swprintf(buffer, FigureTextCapacity, format, value);
    return length > 0 ? std::wstring(buffer, static_cast<size_t>(length)) : std::wstring();
}
} // namespace

void PerformanceMeter::Update(const ProcessSample& sample) {
    if (lastSampleTime != 0 && sample.now > lastSampleTime) {
        // The process time cannot shrink; a counter that did (a different process handle, a
        // wrapped clock) reads as idle rather than as an enormous share.
        const uint64_t used = sample.cpuTime > lastCpuTime ? sample.cpuTime - lastCpuTime : 0;
        const double processors = static_cast<double>(std::max<uint32_t>(sample.processorCount, 1));
        cpuPercent =
            static_cast<double>(used) * 100.0 / static_cast<double>(sample.now - lastSampleTime) / processors;
    }
    lastCpuTime = sample.cpuTime;
    lastSampleTime = sample.now;
    if (sample.hasWorkingSet) {
        memoryMB = static_cast<double>(sample.workingSetBytes) / BytesPerMegabyte;
    }
}

std::wstring PerformanceMeter::CpuText() const {
    return FormatFigure(L"%.2f %%", cpuPercent);
}

std::wstring PerformanceMeter::MemoryText() const {
    return FormatFigure(L"%.0f MB", memoryMB);
}

} // namespace Quve
