#include "install/InstallPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace Quve {
namespace {

TEST(InstallPaths, TheFirstFolderThatExistsIsChosen) {
    struct Case {
        const wchar_t* userProgramFiles;
        const wchar_t* localAppData;
        const wchar_t* variable;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"C:\\Users\\u\\AppData\\Local\\Programs", L"C:\\L", L"C:\\V",
         L"C:\\Users\\u\\AppData\\Local\\Programs\\Quvela"},
        {L"", L"C:\\Users\\u\\AppData\\Local", L"C:\\V", L"C:\\Users\\u\\AppData\\Local\\Programs\\Quvela"},
        {L"", L"", L"D:\\Profiles\\u\\Local", L"D:\\Profiles\\u\\Local\\Programs\\Quvela"},
        {L"", L"", L"D:\\Local\\", L"D:\\Local\\Programs\\Quvela"}, // a variable may end in a separator
        {L"", L"\\", L"D:\\Local", L"D:\\Local\\Programs\\Quvela"}, // nothing but a separator is nothing
        {L"", L"", L"Local", L""}, // a relative variable would install into the current folder
        {L"", L"", L"", L""},      // nowhere to install, not "\Programs\Quvela"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseInstallDir(c.userProgramFiles, c.localAppData, c.variable), c.expected)
            << "[" << testing::PrintToString(std::wstring(c.userProgramFiles)) << ", "
            << testing::PrintToString(std::wstring(c.localAppData)) << ", "
            << testing::PrintToString(std::wstring(c.variable)) << "]";
    }
}

TEST(InstallPaths, PathsFromFolderResultsAreEmptyWithoutTheFolder) {
    EXPECT_EQ(ExePathIn(L"C:\\P\\Quvela"), L"C:\\P\\Quvela\\Quvela.exe");
    EXPECT_EQ(ExePathIn(L""), L"");
    EXPECT_EQ(ShortcutPathIn(L"C:\\S\\Programs"), L"C:\\S\\Programs\\Quvela.lnk");
    EXPECT_EQ(ShortcutPathIn(L""), L""); // not "\Quvela.lnk"
}

TEST(InstallPaths, TheDevBuildMarkerSitsAboveTheProgramsFolder) {
    // The build tree's programs live one folder down (app\Quvela.exe), the marker at its top.
    EXPECT_EQ(DevBuildMarkerPathFor(L"Z:\\src\\build\\windows\\app\\Quvela.exe"),
              L"Z:\\src\\build\\windows\\QuvelaDevBuild.marker");
    // A download's marker would be in the profile folder, where the build never writes one.
    EXPECT_EQ(DevBuildMarkerPathFor(L"C:\\Users\\u\\Downloads\\Quvela.exe"),
              L"C:\\Users\\u\\QuvelaDevBuild.marker");
    EXPECT_EQ(DevBuildMarkerPathFor(L"C:\\Quvela.exe"), L""); // no folder above the root
    EXPECT_EQ(DevBuildMarkerPathFor(L"Quvela.exe"), L"");
}

} // namespace
} // namespace Quve
