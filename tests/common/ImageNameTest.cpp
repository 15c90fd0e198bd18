#include "common/ImageName.h"

#include <gtest/gtest.h>

#include <utility>

namespace Quve {
namespace {

TEST(ImageFileName, TakesTheLastPathPartInLowerCase) {
    const std::pair<std::wstring_view, std::wstring_view> cases[] = {
        {L"C:\\Program Files\\VideoLAN\\VLC\\VLC.EXE", L"vlc.exe"},
        {L"Spotify.exe", L"spotify.exe"},
        {L"C:\\Apps\\", L""},
        {L"", L""},
        {L"\\\\?\\D:\\Tools\\Mpc-BE64.exe", L"mpc-be64.exe"},
        {L"C:/forward/slashes/Player.exe", L"c:/forward/slashes/player.exe"}, // only backslashes separate
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(ImageFileName(path), name);
    }
}

} // namespace
} // namespace Quve
