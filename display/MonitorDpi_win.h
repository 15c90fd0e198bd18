#pragma once

#include <windows.h>

#include <shellscalingapi.h>

#include <cstdint>

#include "common/SystemLibrary_win.h"
#include "display/DisplaySummary.h"

namespace Quve {

// The effective DPI of a monitor. Shcore exists from Windows 8.1 on; it is looked up at run
// time (from the system folder only).
class MonitorDpiReader {
public:
    MonitorDpiReader() : library(L"Shcore.dll") {
        getDpiForMonitor = library.Find<GetDpiForMonitorFn>("GetDpiForMonitor");
    }

    // The DPI, or 0 when the system cannot tell.
    uint32_t TryEffectiveDpi(HMONITOR monitor) const {
        UINT dpiX = 0;
        UINT dpiY = 0;
        const bool read = monitor != nullptr && getDpiForMonitor != nullptr &&
                          SUCCEEDED(getDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY));
        return read ? dpiX : 0;
    }

    // The DPI, or the standard 96 when the system cannot tell.
    uint32_t EffectiveDpi(HMONITOR monitor) const {
        const uint32_t dpi = TryEffectiveDpi(monitor);
        return DpiFromQuery(dpi != 0, dpi);
    }

private:
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);

    SystemLibrary library;
    GetDpiForMonitorFn getDpiForMonitor = nullptr;
};

} // namespace Quve
