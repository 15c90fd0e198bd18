#pragma once

#include <string_view>

// Diagnostics are single lines: progress on standard output, warnings and failures on
// standard error, each flushed at once. Quvela is a GUI process, so the lines are only seen
// when a developer (or a test) redirects the streams.
namespace Quve {

// "[Quve] " + message + line break on standard output.
void LogInfo(std::string_view message);

// "[Quve] " + message + line break on standard error.
void LogError(std::string_view message);

// A line without the prefix on standard output (UTF-8), for multi-line summaries.
void LogPlainLine(std::string_view line);

} // namespace Quve
