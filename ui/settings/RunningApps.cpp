#include "ui/settings/RunningApps.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace Quve {

bool ListsAsApplication(const TopLevelWindowFacts& window, uint32_t ownProcessId) {
    return window.visible && !window.hasOwner && window.titleLength > 0 && !window.toolWindow &&
           window.processId != ownProcessId;
}

bool IsShellHostImage(std::wstring_view imageName) {
    constexpr std::array<std::wstring_view, 3> hosts = {L"explorer.exe", L"applicationframehost.exe",
                                                        L"textinputhost.exe"};
    return std::find(hosts.begin(), hosts.end(), imageName) != hosts.end();
}

std::vector<std::wstring> RunningAppChoices(std::vector<std::wstring> imageNames,
                                            const std::vector<AppProfile>& profiles) {
    std::unordered_set<std::wstring_view> profiled;
    profiled.reserve(profiles.size());
    for (const AppProfile& profile : profiles) {
        profiled.insert(profile.exe);
    }
    std::erase_if(imageNames, [&](const std::wstring& name) {
        return name.empty() || IsShellHostImage(name) || profiled.contains(name);
    });
    // Code-unit order (a shorter name before a longer one with the same beginning), as the
    // list is shown.
    std::sort(imageNames.begin(), imageNames.end());
    imageNames.erase(std::unique(imageNames.begin(), imageNames.end()), imageNames.end());
    return imageNames;
}

} // namespace Quve
