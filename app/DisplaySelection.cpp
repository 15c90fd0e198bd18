/*
 * Picks the displays to light and has the caller's callback build each one, counting successes for
 * the log and the return value.
 */
#include "app/DisplaySelection.h"

#include <string>

#include "common/Log.h"

namespace Quve {

bool IsDisplayLit(const DisplayInfo& display, bool allMonitors) {
    return allMonitors || display.isPrimary;
}

std::size_t
BuildDisplayPipelines(const std::vector<DisplayInfo>& displays, bool allMonitors,
                      const std::function<bool(std::size_t index, const DisplayInfo&)>& buildPipeline) {
    if (displays.empty()) {
        LogError("No active displays enumerated.");
        return 0;
    }
    std::size_t built = 0;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        if (!IsDisplayLit(displays[i], allMonitors)) {
            continue;
        }
        // The index is the position in the full list, skipped displays included: a lone primary in
        // second place is built as 1. A failure doesn't stop the remaining displays.
        if (buildPipeline(i, displays[i])) {
            ++built;
        } else {
            LogError("Failed to initialize overlay for display " + std::to_string(i));
        }
    }
    LogInfo("Successfully attached " + std::to_string(built) + " ambient overlay pipelines.");
    return built;
}

} // namespace Quve
