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

std::string HexCode(uint32_t code) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "0x00000000";
    for (size_t i = 0; i < 8; ++i) {
        text[9 - i] = digits[(code >> (4 * i)) & 0xFu];
    }
    return text;
}

void LogPlainLine(std::string_view line) {
    WriteLine(stdout, "", line);
}

} // namespace Quve
