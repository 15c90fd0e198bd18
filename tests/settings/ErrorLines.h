#pragma once

#include "common/TextConvert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Quve {

// The lines an action leaves on the error stream.
template <typename Action>
std::vector<std::string> ErrorLines(Action action) {
    testing::internal::CaptureStderr();
    action();
    const std::string text = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (size_t begin = 0; begin < text.size();) {
        const size_t end = text.find('\n', begin);
        lines.push_back(text.substr(begin, end - begin));
        begin = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Exactly one line, starting with start after the log prefix, naming the file and holding
// every one of the words.
inline void ExpectLineAbout(const std::vector<std::string>& lines, const std::string& start,
                            const std::filesystem::path& file, const std::vector<std::string>& words = {}) {
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].starts_with("[Quve] " + start)) << lines[0];
    EXPECT_NE(lines[0].find(WideToUtf8(file.wstring())), std::string::npos) << lines[0];
    for (const std::string& word : words) {
        EXPECT_NE(lines[0].find(word), std::string::npos) << lines[0] << " lacks " << word;
    }
}

} // namespace Quve
