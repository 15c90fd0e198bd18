#include "app/AppProfiles.h"

#include <cwctype>

namespace Quve {

ProfileOverride MatchProfile(const Settings& settings, std::wstring_view exeName) {
    if (!settings.profilesEnabled || exeName.empty()) {
        return {};
    }
    for (const AppProfile& profile : settings.profiles) {
        if (profile.enabled && profile.exe == exeName) {
            return {profile.mode, profile.motion};
        }
    }
    return {};
}

bool ProfileStep::Tick(const Settings& settings, std::wstring_view exeName) {
    if (!exeName.empty() && exeName != lastExeName) {
        lastExeName.assign(exeName);
    }
    const ProfileOverride candidate = MatchProfile(settings, lastExeName);
    if (candidate == current) {
        return false;
    }
    current = candidate;
    return true;
}

std::wstring ExeNameFromImagePath(std::wstring_view imagePath) {
    const size_t slash = imagePath.find_last_of(L'\\');
    std::wstring name(slash == std::wstring_view::npos ? imagePath : imagePath.substr(slash + 1));
    for (wchar_t& unit : name) {
        unit = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(unit)));
    }
    return name;
}

void AppendFirstRunProfiles(Settings& settings) {
    for (const SuggestedProfile& suggestion : FirstRunProfiles) {
        AppProfile profile;
        profile.exe = suggestion.exe;
        profile.mode = suggestion.mode;
        profile.motion = suggestion.motion;
        profile.enabled = true;
        settings.profiles.push_back(std::move(profile));
    }
}

} // namespace Quve
