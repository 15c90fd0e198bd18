// Arbitrary bytes as config.json. Whatever the reader makes of them must be a usable record,
// and writing that record and reading it back must give the same record.
//
// "The same" needs one normalisation round. The file holds each float with a fixed number of
// decimals (intensity 3, thickness 1, ...), so the first write rounds a value read from
// arbitrary text; the value read back lies within half a unit of the last decimal of the
// original. The writer also drops control characters from profile names, and the reader then
// drops a profile whose name has become empty. So:
//   Read(x) = A, Read(Write(A)) = B:  B equals A with floats within half a last decimal and
//                                     profile names as the writer stores them;
//   Read(Write(B)) = C:               C equals B exactly, and Write(C) == Write(B) byte for
//                                     byte: a normalised record is a fixed point.
#include "settings/ConfigFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Quve;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "config_reader_fuzzer: %s\n", what);
        std::abort();
    }
}

template <typename T>
bool InRange(T value, ValueRange<T> range) {
    return value >= range.min && value <= range.max;
}

void RequireUsable(const Settings& s) {
    Require(InRange(s.mode, Ranges::mode), "mode out of range");
    Require(InRange(s.paletteIndex, Ranges::paletteIndex), "paletteIndex out of range");
    Require(InRange(s.intensity, Ranges::intensity), "intensity out of range");
    Require(InRange(s.thickness, Ranges::thickness), "thickness out of range");
    Require(InRange(s.saturation, Ranges::saturation), "saturation out of range");
    Require(InRange(s.vibrance, Ranges::vibrance), "vibrance out of range");
    Require(InRange(s.diffusionProfile, Ranges::diffusionProfile), "diffusionProfile out of range");
    Require(InRange(s.motion, Ranges::motion), "motion out of range");
    Require(InRange(s.tauAttack, Ranges::tauAttack), "tauAttack out of range");
    Require(InRange(s.tauRelease, Ranges::tauRelease), "tauRelease out of range");
    Require(InRange(s.screenResponse, Ranges::screenResponse), "screenResponse out of range");
    for (const AppProfile& profile : s.profiles) {
        Require(!profile.exe.empty(), "profile without a name");
        Require(InRange(profile.mode, Ranges::mode), "profile mode out of range");
        Require(InRange(profile.motion, Ranges::motion), "profile motion out of range");
    }
}

enum class Compare { Normalised, Exact };

// Within half a unit of the given decimal (with room for the float's own rounding), or
// bit for bit.
void RequireFloat(float reread, float original, int decimals, Compare compare, const char* what) {
    if (compare == Compare::Exact) {
        Require(reread == original, what);
        return;
    }
    const double halfStep = 0.5 * std::pow(10.0, -decimals);
    const double slack = 1e-6 * std::fabs(static_cast<double>(original)) + 1e-9;
    Require(std::fabs(static_cast<double>(reread) - static_cast<double>(original)) <= halfStep + slack, what);
}

// The profiles as the writer stores them: control characters dropped, and with them every
// profile whose name consisted of nothing else.
std::vector<AppProfile> AsWritten(const std::vector<AppProfile>& profiles) {
    std::vector<AppProfile> written;
    for (AppProfile profile : profiles) {
        std::erase_if(profile.exe, [](wchar_t c) { return static_cast<uint32_t>(c) < 0x20; });
        if (!profile.exe.empty()) {
            written.push_back(std::move(profile));
        }
    }
    return written;
}

void RequireSameRecord(const Settings& b, const Settings& a, Compare compare) {
    Require(b.mode == a.mode, "mode changed");
    Require(b.paletteIndex == a.paletteIndex, "paletteIndex changed");
    RequireFloat(b.intensity, a.intensity, 3, compare, "intensity changed");
    RequireFloat(b.thickness, a.thickness, 1, compare, "thickness changed");
    RequireFloat(b.saturation, a.saturation, 2, compare, "saturation changed");
    RequireFloat(b.vibrance, a.vibrance, 2, compare, "vibrance changed");
    Require(b.diffusionProfile == a.diffusionProfile, "diffusionProfile changed");
    Require(b.motion == a.motion, "motion changed");
    Require(b.useOKLab == a.useOKLab, "useOKLab changed");
    RequireFloat(b.tauAttack, a.tauAttack, 4, compare, "tauAttack changed");
    RequireFloat(b.tauRelease, a.tauRelease, 4, compare, "tauRelease changed");
    RequireFloat(b.screenResponse, a.screenResponse, 3, compare, "screenResponse changed");
    Require(b.stereoSpatial == a.stereoSpatial, "stereoSpatial changed");
    Require(b.beatSync == a.beatSync, "beatSync changed");
    Require(b.dropEffects == a.dropEffects, "dropEffects changed");
    Require(b.allMonitors == a.allMonitors, "allMonitors changed");
    Require(b.autostart == a.autostart, "autostart changed");
    Require(b.pauseOnLock == a.pauseOnLock, "pauseOnLock changed");
    Require(b.pauseOnFullscreen == a.pauseOnFullscreen, "pauseOnFullscreen changed");
    Require(b.pauseOnBatterySaver == a.pauseOnBatterySaver, "pauseOnBatterySaver changed");
    Require(b.hotkeyEnabled == a.hotkeyEnabled, "hotkeyEnabled changed");
    Require(b.sidebarCollapsed == a.sidebarCollapsed, "sidebarCollapsed changed");
    Require(b.profilesEnabled == a.profilesEnabled, "profilesEnabled changed");
    const std::vector<AppProfile> expected = compare == Compare::Exact ? a.profiles : AsWritten(a.profiles);
    Require(b.profiles.size() == expected.size(), "profile count changed");
    for (size_t i = 0; i < expected.size(); ++i) {
        Require(b.profiles[i].exe == expected[i].exe, "profile name changed");
        Require(b.profiles[i].mode == expected[i].mode, "profile mode changed");
        Require(b.profiles[i].motion == expected[i].motion, "profile motion changed");
        Require(b.profiles[i].enabled == expected[i].enabled, "profile enabled changed");
    }
}

Settings Read(std::string_view text) {
    Settings settings;
    ReadConfigText(text, settings);
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Settings a = Read(std::string_view(reinterpret_cast<const char*>(data), size));
    RequireUsable(a);

    const Settings b = Read(WriteConfigText(a));
    RequireUsable(b);
    RequireSameRecord(b, a, Compare::Normalised);

    const std::string normalised = WriteConfigText(b);
    const Settings c = Read(normalised);
    RequireSameRecord(c, b, Compare::Exact);
    Require(WriteConfigText(c) == normalised, "a normalised file does not read back to itself");
    return 0;
}
