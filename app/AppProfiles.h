#pragma once

#include "settings/Settings.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Quve {

// The mode and motion an app profile imposes; -1 means the user's own value applies.
struct ProfileOverride {
    int32_t mode = -1;
    int32_t motion = -1;

    bool operator==(const ProfileOverride&) const = default;
};

// The first enabled profile whose exe equals the name exactly (same length, same code units:
// no case folding, no wildcards, no path), or no override. With profiles switched off
// nothing matches.
ProfileOverride MatchProfile(const Settings& settings, std::wstring_view exeName);

// The profile half of the once-a-second tick. It keeps the current override and the last
// application seen in front, so that while none can be named (Quvela's own windows, a
// protected process, no window at all) the decision is made again for that application
// against the current list: switching profiles off or removing the matching entry in the
// settings window then takes effect at once rather than when another program comes forward.
class ProfileStep {
public:
    // exeName: the lower-case image name of the foreground process, empty when there is none
    // to name. True when the override changed (the lighting block must be refilled).
    bool Tick(const Settings& settings, std::wstring_view exeName);

    const ProfileOverride& Current() const { return current; }
    // The user picked a mode while a profile imposed one: the next tick imposes it again as
    // long as the profile's application stays in front.
    void DropModeOverride() { current.mode = -1; }

private:
    ProfileOverride current;
    std::wstring lastExeName;
};

// The file name of a process image path (after the last backslash), every UTF-16 unit lower-
// cased on its own, as profiles name applications.
std::wstring ExeNameFromImagePath(std::wstring_view imagePath);

// The suggestions a first start adds, in this order, all enabled.
struct SuggestedProfile {
    std::wstring_view exe;
    int32_t mode;
    int32_t motion;
};
inline constexpr std::array<SuggestedProfile, 6> FirstRunProfiles = {{
    {L"spotify.exe", Mode::Music, Motion::Calm},
    {L"vlc.exe", Mode::Ambient, Motion::Still},
    {L"potplayermini64.exe", Mode::Ambient, Motion::Still},
    {L"mpc-hc64.exe", Mode::Ambient, Motion::Still},
    {L"mpc-be64.exe", Mode::Ambient, Motion::Still},
    {L"applemusic.exe", Mode::Music, Motion::Calm},
}};

void AppendFirstRunProfiles(Settings& settings);

} // namespace Quve
