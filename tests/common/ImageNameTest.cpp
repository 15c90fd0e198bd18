#include "common/ImageName.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

TEST(ImageFileName, TakesTheLastPathPartInLowerCase) {
    EXPECT_EQ(ImageFileName(L"C:\\Program Files\\VideoLAN\\VLC\\VLC.exe"), L"vlc.exe");
    EXPECT_EQ(ImageFileName(L"Spotify.EXE"), L"spotify.exe");
    EXPECT_EQ(ImageFileName(L"C:\\trailing\\"), L"");
    EXPECT_EQ(ImageFileName(L""), L"");
    EXPECT_EQ(ImageFileName(L"D:/mixed\\Tools/Obs64.exe"), L"tools/obs64.exe") << "only backslashes separate";
}

} // namespace
} // namespace Quve
