#pragma once

#include "ui/settings/Performance.h"

#include <string>
#include <vector>

// What the settings pages read from the system.
namespace Quve {

// The image names of the processes that own a window a profile could be made for (see
// ListsAsApplication), in window order, with repeats; processes whose name cannot be read
// (elevated or protected ones) are left out.
std::vector<std::wstring> ListRunningAppImages();

// This process's processor time, a steady clock, the processor count and its working set.
ProcessSample SampleOwnProcess();

} // namespace Quve
