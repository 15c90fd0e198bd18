#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Quve {

// A platform call's result where portable code decides what to do about it: an HRESULT on
// Windows, negative for a failure. Portable code names the codes it tells apart as constants;
// the Windows code checks them against the system headers.
using ResultCode = int32_t;

inline constexpr ResultCode ResultOk = 0;

constexpr bool IsFailure(ResultCode code) {
    return code < 0;
}

// The code as the documentation prints it (0x887A0005).
constexpr ResultCode ResultCodeFromBits(uint32_t bits) {
    return static_cast<ResultCode>(bits);
}

// "0x887A0005": eight upper-case hex digits, as the documentation and the SDK headers spell it.
std::string HexCode(ResultCode code);

// Logs a failing call once: the first failure, and again only when the code differs from the
// one last logged, so a call that keeps failing the same way while it is retried says so one
// time. Clear it after a success, so that the next run of failures is told again.
class FailureNote {
public:
    // Writes "[Quve] " message " (0x........)." to the error stream unless code is the last
    // one logged. True when it wrote.
    bool Note(std::string_view message, ResultCode code);
    void Clear() { last = ResultOk; }

private:
    ResultCode last = ResultOk;
};

} // namespace Quve
