#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "display/DisplayInfo.h"

namespace Quve {

// The lit displays: all of them, or only the primary one. A list without a display flagged
// primary lights nothing in the primary-only choice.
bool IsDisplayLit(const DisplayInfo& display, bool allMonitors);

// The part of the overlay set-up that does not touch the system: walks the displays in
// enumeration order, asks buildPipeline to build the pipeline of each lit display (false when
// its overlay failed) and logs what happened. Returns the number of pipelines built. The
// caller has already destroyed the previous pipelines.
std::size_t
BuildDisplayPipelines(const std::vector<DisplayInfo>& displays, bool allMonitors,
                      const std::function<bool(std::size_t index, const DisplayInfo&)>& buildPipeline);

} // namespace Quve
