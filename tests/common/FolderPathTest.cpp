#include "common/FolderPath.h"

#include <gtest/gtest.h>

#include <string>

namespace Quve {
namespace {

TEST(FolderPath, OnlyAnAbsoluteFolderTakesAChild) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* child; // of ChildPath(folder, "Quvela")
    };
    const Case cases[] = {
        {L"C:\\Users\\u\\AppData\\Roaming", L"C:\\Users\\u\\AppData\\Roaming\\Quvela"},
        {L"C:\\Users\\u\\AppData\\Roaming\\", L"C:\\Users\\u\\AppData\\Roaming\\Quvela"},
        {L"D:/Local//", L"D:/Local\\Quvela"},
        {L"C:\\", L"C:\\Quvela"},
        {L"\\\\server\\share\\u", L"\\\\server\\share\\u\\Quvela"},
        // A failed lookup that answered with nothing must not become "\Quvela" at the drive root.
        {L"", L""},
        {L"\\", L""},
        {L"\\\\", L""},
        {L"\\Users\\u", L""}, // rooted, but on whichever drive is current
        {L"C:", L""},         // the current folder of drive C
        {L"C:Users", L""},
        {L"AppData\\Roaming", L""},
        {L"\\\\\\x", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.folder)));
        EXPECT_EQ(ChildPath(c.folder, L"Quvela"), c.child);
        EXPECT_EQ(IsUsableFolder(c.folder), *c.child != L'\0');
    }
}

TEST(FolderPath, ParentAndLeaf) {
    struct Case {
        const wchar_t* path;
        const wchar_t* parent;
        const wchar_t* leaf;
    };
    const Case cases[] = {
        {L"C:\\a\\b\\Quvela.exe", L"C:\\a\\b", L"Quvela.exe"},
        {L"C:\\Quvela.exe", L"C:\\", L"Quvela.exe"},
        {L"C:\\a/b", L"C:\\a", L"b"},
        {L"C:\\a\\b\\", L"C:\\a", L""},
        {L"C:\\", L"", L""}, // a root has no parent
        {L"Quvela.exe", L"", L"Quvela.exe"},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(ParentPath(c.path), c.parent);
        EXPECT_EQ(LeafName(c.path), c.leaf);
    }
}

} // namespace
} // namespace Quve
