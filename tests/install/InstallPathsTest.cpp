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
        {L"", L"", L"", L""}, // nowhere to install, not "\Programs\Quvela"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseInstallDir(c.userProgramFiles, c.localAppData, c.variable), c.expected)
            << "[" << testing::PrintToString(std::wstring(c.userProgramFiles)) << ", "
            << testing::PrintToString(std::wstring(c.localAppData)) << ", "
            << testing::PrintToString(std::wstring(c.variable)) << "]";
    }
}

} // namespace
} // namespace Quve
