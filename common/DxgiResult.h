#pragma once

#include "common/ResultCode.h"

namespace Quve {

// The DXGI results that the capture and the overlay decide on (dxgi.h and winerror.h spell
// them DXGI_ERROR_... and E_ACCESSDENIED; the Windows code checks the values against them).
namespace DxgiResult {
inline constexpr ResultCode NotFound = ResultCodeFromBits(0x887A0002u);
inline constexpr ResultCode Unsupported = ResultCodeFromBits(0x887A0004u);
inline constexpr ResultCode DeviceRemoved = ResultCodeFromBits(0x887A0005u);
inline constexpr ResultCode DeviceHung = ResultCodeFromBits(0x887A0006u);
inline constexpr ResultCode DeviceReset = ResultCodeFromBits(0x887A0007u);
inline constexpr ResultCode WasStillDrawing = ResultCodeFromBits(0x887A000Au);
inline constexpr ResultCode DriverInternalError = ResultCodeFromBits(0x887A0020u);
inline constexpr ResultCode NotCurrentlyAvailable = ResultCodeFromBits(0x887A0022u);
inline constexpr ResultCode AccessLost = ResultCodeFromBits(0x887A0026u);
inline constexpr ResultCode WaitTimeout = ResultCodeFromBits(0x887A0027u);
inline constexpr ResultCode SessionDisconnected = ResultCodeFromBits(0x887A0028u);
inline constexpr ResultCode AccessDenied = ResultCodeFromBits(0x80070005u); // E_ACCESSDENIED

// The device is gone (removed, reset, hung or its driver failed): nothing made on it works
// again, and only a new device helps.
constexpr bool IsDeviceLoss(ResultCode code) {
    return code == DeviceRemoved || code == DeviceHung || code == DeviceReset || code == DriverInternalError;
}
} // namespace DxgiResult

} // namespace Quve
