#pragma once

#include "settings/Settings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Quve {

// What the running-apps list needs to know about one top-level window.
struct TopLevelWindowFacts {
    bool visible = false;
    bool hasOwner = false;
    int titleLength = 0;
    bool toolWindow = false;
    uint32_t processId = 0;
};

// Whether a window stands for an application a profile could be made for: visible, unowned,
// titled, not a tool window and not one of this process's own.
bool ListsAsApplication(const TopLevelWindowFacts& window, uint32_t ownProcessId);

// Shell hosts that own windows of other programs; a profile for them would match everything.
bool IsShellHostImage(std::wstring_view imageName);

// The names to offer: sorted by UTF-16 code units, each once, without empty names, shell
// hosts and names that already have a profile (enabled or not).
std::vector<std::wstring> RunningAppChoices(std::vector<std::wstring> imageNames,
                                            const std::vector<AppProfile>& profiles);

} // namespace Quve
