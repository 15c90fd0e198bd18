#include "common/Log.h"

#include <cstdio>

namespace Quve {
namespace {

void WriteLine(std::FILE* stream, std::string_view prefix, std::string_view message) {
    std::fwrite(prefix.data(), 1, prefix.size(), stream);
    std::fwrite(message.data(), 1, message.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

void LogInfo(std::string_view message) {
    WriteLine(stdout, "[Quve] ", message);
}

void LogError(std::string_view message) {
    WriteLine(stderr, "[Quve] ", message);
}

void LogPlainLine(std::string_view line) {
    WriteLine(stdout, "", line);
}

} // namespace Quve
