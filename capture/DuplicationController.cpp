#include "capture/DuplicationController.h"

#include <string>

#include "common/Log.h"

namespace Quve {
namespace {

// Refusals the documentation of IDXGIOutput1::DuplicateOutput and AcquireNextFrame calls
// temporary: ACCESS_LOST (a mode change or desktop switch), E_ACCESSDENIED while the secure
// desktop shows (a UAC prompt, Ctrl+Alt+Del, Win+L), UNSUPPORTED during a full-screen mode
// switch, NOT_CURRENTLY_AVAILABLE while too many programs duplicate the output and
// SESSION_DISCONNECTED in a remote session that is away.
bool IsRefusedForNow(ResultCode code) {
    return code == DxgiResult::AccessLost || code == DxgiResult::AccessDenied ||
           code == DxgiResult::Unsupported || code == DxgiResult::NotCurrentlyAvailable ||
           code == DxgiResult::SessionDisconnected;
}

// Refusals that hold for as long as the display set-up does (which rebuilds the capture when
// it changes): the display is not among the outputs of the device's adapter, it is rotated,
// or this system has no desktop duplication at all. GDI then reads the display for good.
bool IsRefusedForGood(ResultCode code) {
    return code == DxgiResult::NotFound || code == CaptureResult::RotatedOutput ||
           code == CaptureResult::NotImplemented;
}

std::string SizeText(uint32_t width, uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

bool DuplicationController::Start() {
    Stop();
    retryTimer = 0.0f;
    refusedFor = 0.0f;
    const Refusal result = TryDuplication();
    gdiRetries = result != Refusal::ForGood;
    switch (result) {
    case Refusal::None:
        return true;
    case Refusal::ForNow:
        return false; // tried again after the retry interval
    case Refusal::ForGood:
    case Refusal::Lasting:
    case Refusal::DeviceLost:
        break;
    }
    return StartGdi();
}

void DuplicationController::Stop() {
    platform.CloseDuplication();
    platform.CloseGdi();
    pending[0] = pending[1] = false;
    writeSlot = 0;
    backend = CaptureBackend::None;
}

DuplicationController::Refusal DuplicationController::TryDuplication() {
    if (!platform.HasDevice()) {
        return Refusal::ForGood; // attached without a device: GDI is the only choice
    }
    const ResultCode state = platform.DeviceState();
    if (IsFailure(state)) {
        LoseDevice(state);
        return Refusal::DeviceLost;
    }
    CaptureGeometry opened;
    const ResultCode result = platform.OpenDuplication(opened);
    if (!IsFailure(result)) {
        geometry = opened;
        pending[0] = pending[1] = false;
        writeSlot = 0;
        backend = CaptureBackend::Duplication;
        refusedFor = 0.0f;
        refusal.Clear();
        frameFailure.Clear();
        deviceFailure.Clear();
        LogInfo("DXGI capture active (" + SizeText(geometry.outputWidth, geometry.outputHeight) +
                ", sampling " + SizeText(geometry.sample.width, geometry.sample.height) + ").");
        return Refusal::None;
    }
    if (DxgiResult::IsDeviceLoss(result)) {
        LoseDevice(result);
        return Refusal::DeviceLost;
    }
    if (IsRefusedForNow(result)) {
        refusal.Note("Desktop duplication refused for now; retrying", result);
        return Refusal::ForNow;
    }
    refusal.Note("Desktop duplication unavailable; capturing with GDI", result);
    return IsRefusedForGood(result) ? Refusal::ForGood : Refusal::Lasting;
}

bool DuplicationController::StartGdi() {
    CaptureGeometry opened;
    if (!platform.OpenGdi(opened)) {
        return false;
    }
    geometry = opened;
    backend = CaptureBackend::Gdi;
    retryTimer = 0.0f;
    LogInfo("GDI capture fallback active (" + SizeText(geometry.sample.width, geometry.sample.height) + ").");
    return true;
}

bool DuplicationController::Grab(float dt, const LightingSettings& settings) {
    switch (backend) {
    case CaptureBackend::None:
        RetryFromNothing(dt);
        return false;
    case CaptureBackend::Gdi: {
        // Every frame is sampled: GDI cannot tell whether the screen changed.
        const CaptureImage image = platform.GrabGdi();
        if (image.pixels != nullptr) {
            sampler.SampleFrame(image.pixels, image.rowPitch, geometry.sample.width, geometry.sample.height,
                                settings, dt);
        }
        RetryFromGdi(dt);
        return true;
    }
    case CaptureBackend::Duplication:
        return GrabDuplication(dt, settings);
    }
    return false;
}

void DuplicationController::RetryFromNothing(float dt) {
    retryTimer += dt;
    refusedFor += dt;
    if (retryTimer <= CaptureRetryInterval) {
        return;
    }
    retryTimer = 0.0f;
    const Refusal result = TryDuplication();
    if (result == Refusal::None || (result == Refusal::ForNow && refusedFor < TransientRefusalLimit)) {
        return;
    }
    gdiRetries = result != Refusal::ForGood;
    StartGdi();
}

void DuplicationController::RetryFromGdi(float dt) {
    if (!gdiRetries || !platform.HasDevice()) {
        return; // only a new Attach brings duplication back
    }
    retryTimer += dt;
    if (retryTimer <= GdiDuplicationRetryInterval) {
        return;
    }
    retryTimer = 0.0f;
    // Duplication opens beside GDI, which keeps the light going until it works.
    if (TryDuplication() == Refusal::None) {
        platform.CloseGdi();
    }
}

bool DuplicationController::GrabDuplication(float dt, const LightingSettings& settings) {
    ReadBack(dt, settings);
    if (backend != CaptureBackend::Duplication) {
        return false;
    }
    bool newImage = false;
    const ResultCode acquired = platform.AcquireFrame(newImage);
    if (acquired == DxgiResult::WaitTimeout) {
        return true;
    }
    if (IsFailure(acquired)) {
        LoseDuplication(acquired); // nothing was acquired, so nothing is released
        return false;
    }
    // A frame whose only change is the mouse pointer has no present time and costs nothing.
    ResultCode copied = ResultOk;
    if (newImage) {
        copied = platform.CopyFrame(writeSlot);
        if (!IsFailure(copied)) {
            pending[writeSlot] = true;
            writeSlot = (writeSlot - 1) & 1u;
        }
    }
    const ResultCode released = platform.ReleaseFrame();
    if (IsFailure(copied) || IsFailure(released)) {
        LoseDuplication(IsFailure(copied) ? copied : released);
        return false;
    }
    return true;
}

// The copy made by the previous grab has had a frame's time on the GPU; if it is not done yet
// it is tried again next frame rather than waited for.
void DuplicationController::ReadBack(float dt, const LightingSettings& settings) {
    const uint32_t readSlot = (writeSlot - 1) & 1u;
    if (!pending[readSlot]) {
        return;
    }
    CaptureImage image;
    const ResultCode mapped = platform.MapStaging(readSlot, image);
    if (mapped == DxgiResult::WasStillDrawing) {
        return;
    }
    if (IsFailure(mapped)) {
        pending[readSlot] = false;
        LoseDuplication(mapped);
        return;
    }
    sampler.SampleFrame(image.pixels, image.rowPitch, geometry.sample.width, geometry.sample.height, settings,
                        dt);
    platform.UnmapStaging(readSlot);
    pending[readSlot] = false;
}

void DuplicationController::LoseDuplication(ResultCode code) {
    platform.CloseDuplication();
    pending[0] = pending[1] = false;
    writeSlot = 0;
    backend = CaptureBackend::None;
    retryTimer = 0.0f;
    refusedFor = 0.0f;
    // A reset GPU often shows first as a lost duplication; the device tells which it was.
    const ResultCode state = platform.DeviceState();
    if (DxgiResult::IsDeviceLoss(code) || IsFailure(state)) {
        LoseDevice(IsFailure(state) ? state : code);
        StartGdi();
        return;
    }
    frameFailure.Note("Desktop duplication lost; restarting it", code);
}

void DuplicationController::LoseDevice(ResultCode code) {
    deviceFailure.Note("Capture device lost; capturing with GDI until a new one is attached", code);
    platform.CloseDuplication();
    pending[0] = pending[1] = false;
    writeSlot = 0;
    // Holding the removed device would keep its memory alive and make every later attempt on
    // it fail; the overlay's new device arrives with the next Attach.
    platform.DropDevice();
}

} // namespace Quve
