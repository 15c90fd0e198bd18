#include "common/ResultCode.h"

#include "common/Log.h"

namespace Quve {

std::string HexCode(ResultCode code) {
    constexpr char Digits[] = "0123456789ABCDEF";
    const auto bits = static_cast<uint32_t>(code);
    std::string text = "0x00000000";
    for (int digit = 0; digit < 8; ++digit) {
        text[9 - static_cast<size_t>(digit)] = Digits[(bits >> (4 * digit)) & 0xFu];
    }
    return text;
}

bool FailureNote::Note(std::string_view message, ResultCode code) {
    if (code == last) {
        return false;
    }
    last = code;
    std::string line(message);
    line += " (";
    line += HexCode(code);
    line += ").";
    LogError(line);
    return true;
}

} // namespace Quve
