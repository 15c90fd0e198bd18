#include "common/Log.h"
#include "common/ImageName.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

TEST(HexCode, EightUpperCaseDigits) {
    EXPECT_EQ(HexCode(0x887A0005u), "0x887A0005");
    EXPECT_EQ(HexCode(0u), "0x00000000");
    EXPECT_EQ(HexCode(0x8899000Cu), "0x8899000C");
}

TEST(ImageFileName, TakesTheLastPathPartInLowerCase) {
    EXPECT_EQ(ImageFileName(L"C:\\Program Files\\VideoLAN\\VLC\\VLC.exe"), L"vlc.exe");
    EXPECT_EQ(ImageFileName(L"Spotify.EXE"), L"spotify.exe");
    EXPECT_EQ(ImageFileName(L"C:\\trailing\\"), L"");
    EXPECT_EQ(ImageFileName(L""), L"");
    EXPECT_EQ(ImageFileName(L"D:/mixed\\Tools/Obs64.exe"), L"tools/obs64.exe") << "only backslashes separate";
}

} // namespace
} // namespace Quve
