#include "capture/DuplicationController.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace Quve {
namespace {

constexpr ResultCode Failed = ResultCodeFromBits(0x80004005u); // E_FAIL
constexpr uint32_t SampleWidth = 480;
constexpr uint32_t SampleHeight = 270;

// One answer of AcquireNextFrame.
struct Acquire {
    ResultCode result = DxgiResult::WaitTimeout;
    bool newImage = true;
};

// The platform as a script: what opening duplication answers, frame by frame what the
// acquire answers, and the device's state. It holds the duplication API to its rules (no
// acquire while a frame is held, no release without one) and counts what the capture did.
class ScriptedPlatform final : public CapturePlatform {
public:
    bool device = true;
    ResultCode deviceState = ResultOk;
    std::deque<ResultCode> openResults; // then success
    std::deque<Acquire> acquires;       // then time-outs
    ResultCode copyResult = ResultOk;
    std::deque<ResultCode> mapResults; // then success
    bool gdiWorks = true;

    int duplicationOpens = 0; // successful ones
    int openAttempts = 0;
    int acquired = 0;
    int releases = 0;
    int copies = 0;
    int samplesRead = 0;
    int gdiOpens = 0;
    int gdiGrabs = 0;
    int deviceDrops = 0;

    ScriptedPlatform() : pixels(static_cast<size_t>(SampleWidth) * SampleHeight * 4, 0x80) {}

    bool HasDevice() const override { return device; }
    ResultCode DeviceState() override { return deviceState; }
    void DropDevice() override {
        EXPECT_FALSE(duplicating) << "the device was dropped under a live duplication";
        device = false;
        ++deviceDrops;
    }
    ResultCode OpenDuplication(CaptureGeometry& geometry) override {
        EXPECT_TRUE(device);
        EXPECT_FALSE(duplicating);
        ++openAttempts;
        ResultCode result = ResultOk;
        if (!openResults.empty()) {
            result = openResults.front();
            openResults.pop_front();
        }
        if (!IsFailure(result)) {
            geometry = {1920, 1080, {2, SampleWidth, SampleHeight}};
            duplicating = true;
            ++duplicationOpens;
        }
        return result;
    }
    void CloseDuplication() override {
        EXPECT_FALSE(holding) << "the duplication was closed with a frame still held";
        duplicating = false;
    }
    ResultCode AcquireFrame(bool& newImage) override {
        EXPECT_TRUE(duplicating);
        EXPECT_FALSE(holding) << "acquired again before releasing the last frame";
        Acquire next;
        if (!acquires.empty()) {
            next = acquires.front();
            acquires.pop_front();
        }
        newImage = next.newImage;
        if (!IsFailure(next.result)) {
            holding = true;
            ++acquired;
        }
        return next.result;
    }
    ResultCode CopyFrame(uint32_t) override {
        EXPECT_TRUE(holding);
        ++copies;
        return copyResult;
    }
    ResultCode ReleaseFrame() override {
        EXPECT_TRUE(holding) << "released a frame that was never acquired";
        holding = false;
        ++releases;
        return ResultOk;
    }
    ResultCode MapStaging(uint32_t, CaptureImage& image) override {
        ResultCode result = ResultOk;
        if (!mapResults.empty()) {
            result = mapResults.front();
            mapResults.pop_front();
        }
        if (!IsFailure(result)) {
            image = {pixels.data(), static_cast<size_t>(SampleWidth) * 4};
            ++samplesRead;
        }
        return result;
    }
    void UnmapStaging(uint32_t) override {}
    bool OpenGdi(CaptureGeometry& geometry) override {
        if (!gdiWorks) {
            return false;
        }
        EXPECT_FALSE(gdiOpen);
        geometry = {1920, 1080, {0, SampleWidth, SampleHeight}};
        gdiOpen = true;
        ++gdiOpens;
        return true;
    }
    void CloseGdi() override { gdiOpen = false; }
    CaptureImage GrabGdi() override {
        EXPECT_TRUE(gdiOpen);
        ++gdiGrabs;
        return {pixels.data(), static_cast<size_t>(SampleWidth) * 4};
    }

    bool Duplicating() const { return duplicating; }
    bool GdiOpen() const { return gdiOpen; }

private:
    bool duplicating = false;
    bool holding = false;
    bool gdiOpen = false;
    std::vector<uint8_t> pixels;
};

class DuplicationControllerTest : public testing::Test {
protected:
    ScriptedPlatform platform;
    DuplicationController controller{platform};
    LightingSettings settings;

    // Grabs frame after frame, 1/30 s apart, for the given time.
    void GrabFor(float seconds) {
        for (float t = 0.0f; t < seconds; t += Frame) {
            controller.Grab(Frame, settings);
        }
    }
    static constexpr float Frame = 1.0f / 30.0f;
};

// A UAC prompt: the duplication is lost, refused while the secure desktop shows, and back as
// soon as the prompt is gone, without a detour through GDI.
TEST_F(DuplicationControllerTest, ASecureDesktopInterruptsDuplicationOnlyWhileItShows) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(controller.Start());
    EXPECT_EQ(controller.Backend(), CaptureBackend::Duplication);

    platform.acquires = {{DxgiResult::AccessLost, false}};
    platform.openResults = {DxgiResult::AccessDenied, DxgiResult::AccessDenied};
    EXPECT_FALSE(controller.Grab(Frame, settings));
    EXPECT_EQ(controller.Backend(), CaptureBackend::None);
    GrabFor(1.05f); // two refusals, 0.5 s apart
    EXPECT_EQ(controller.Backend(), CaptureBackend::None);
    EXPECT_EQ(platform.openAttempts, 3);
    GrabFor(0.6f);
    EXPECT_EQ(controller.Backend(), CaptureBackend::Duplication);
    EXPECT_EQ(platform.gdiOpens, 0);
    EXPECT_EQ(platform.deviceDrops, 0);

    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Quve] DXGI capture active (1920x1080, sampling 480x270).\n"
              "[Quve] DXGI capture active (1920x1080, sampling 480x270).\n");
    // Each cause is told once, with its code.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Quve] Desktop duplication lost; restarting it (0x887A0026).\n"
              "[Quve] Desktop duplication refused for now; retrying (0x80070005).\n");
}

// Which refusals wait for duplication and which hand the display to GDI.
TEST_F(DuplicationControllerTest, OnlyLastingRefusalsFallBackToGdi) {
    struct Case {
        const char* name;
        ResultCode refusal;
        CaptureBackend backend;
    };
    const Case cases[] = {
        {"secure desktop", DxgiResult::AccessDenied, CaptureBackend::None},
        {"mode switch", DxgiResult::Unsupported, CaptureBackend::None},
        {"access lost", DxgiResult::AccessLost, CaptureBackend::None},
        {"too many duplications", DxgiResult::NotCurrentlyAvailable, CaptureBackend::None},
        {"remote session away", DxgiResult::SessionDisconnected, CaptureBackend::None},
        {"no output on the adapter", DxgiResult::NotFound, CaptureBackend::Gdi},
        {"rotated output", CaptureResult::RotatedOutput, CaptureBackend::Gdi},
        {"no duplication on this system", CaptureResult::NotImplemented, CaptureBackend::Gdi},
        {"anything else", Failed, CaptureBackend::Gdi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform refused;
        refused.openResults = {c.refusal};
        DuplicationController capture(refused);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(capture.Start(), c.backend != CaptureBackend::None);
        testing::internal::GetCapturedStdout();
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(capture.Backend(), c.backend);
        EXPECT_NE(logged.find(HexCode(c.refusal)), std::string::npos) << logged;
    }
}

TEST_F(DuplicationControllerTest, ARefusalForNowThatLastsHandsOverToGdi) {
    platform.openResults = std::deque<ResultCode>(100, DxgiResult::Unsupported);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(controller.Start());
    GrabFor(TransientRefusalLimit - 1.0f);
    EXPECT_EQ(controller.Backend(), CaptureBackend::None);
    GrabFor(1.6f);
    EXPECT_EQ(controller.Backend(), CaptureBackend::Gdi);
    testing::internal::GetCapturedStdout();
    // One line for a refusal that came twenty times.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Quve] Desktop duplication refused for now; retrying (0x887A0004).\n");
}

// A refusal of unknown cause: GDI stands in, and every five seconds duplication is tried
// again beside it.
TEST_F(DuplicationControllerTest, GdiTriesDuplicationAgainEveryFewSeconds) {
    platform.openResults = {Failed, Failed};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(controller.Start());
    ASSERT_EQ(controller.Backend(), CaptureBackend::Gdi);
    GrabFor(GdiDuplicationRetryInterval + 0.1f);
    EXPECT_EQ(platform.openAttempts, 2);
    EXPECT_EQ(controller.Backend(), CaptureBackend::Gdi);
    EXPECT_TRUE(platform.GdiOpen());
    const int gdiGrabs = platform.gdiGrabs;
    GrabFor(GdiDuplicationRetryInterval);
    EXPECT_EQ(platform.openAttempts, 3);
    EXPECT_EQ(controller.Backend(), CaptureBackend::Duplication);
    EXPECT_FALSE(platform.GdiOpen());
    EXPECT_EQ(platform.gdiOpens, 1);
    // GDI sampled every frame until then, and no more after it.
    const int gdiGrabsAtSwitch = platform.gdiGrabs;
    EXPECT_GT(gdiGrabsAtSwitch, gdiGrabs);
    GrabFor(1.0f);
    EXPECT_EQ(platform.gdiGrabs, gdiGrabsAtSwitch);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

// Refusals that last as long as the display set-up: GDI for good, no retries that would cost
// an output enumeration every few seconds.
TEST_F(DuplicationControllerTest, StructuralRefusalsKeepGdiUntilTheNextAttach) {
    const ResultCode refusals[] = {DxgiResult::NotFound, CaptureResult::RotatedOutput,
                                   CaptureResult::NotImplemented};
    for (const ResultCode refused : refusals) {
        SCOPED_TRACE(HexCode(refused));
        ScriptedPlatform structural;
        structural.openResults = {refused};
        DuplicationController capture(structural);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(capture.Start());
        for (int frame = 0; frame < 600; ++frame) {
            capture.Grab(Frame, settings);
        }
        EXPECT_EQ(structural.openAttempts, 1);
        EXPECT_EQ(capture.Backend(), CaptureBackend::Gdi);
        // A new Attach (a display change) asks again.
        EXPECT_TRUE(capture.Start());
        EXPECT_EQ(capture.Backend(), CaptureBackend::Duplication);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
}

// A GPU reset: the duplication fails, the device says it was removed. The capture lets go of
// it, keeps the light on the screen with GDI, and duplicates again on the next device.
TEST_F(DuplicationControllerTest, ARemovedDeviceIsDroppedAndTheNextOneAttached) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(controller.Start());
    platform.acquires = {{DxgiResult::AccessLost, false}};
    platform.deviceState = DxgiResult::DeviceRemoved;
    EXPECT_FALSE(controller.Grab(Frame, settings));
    EXPECT_EQ(platform.deviceDrops, 1);
    EXPECT_FALSE(platform.device);
    EXPECT_EQ(controller.Backend(), CaptureBackend::Gdi);
    // Without a device GDI stays: nothing to try duplication on.
    GrabFor(2.0f * GdiDuplicationRetryInterval);
    EXPECT_EQ(platform.duplicationOpens, 1);
    EXPECT_EQ(controller.Backend(), CaptureBackend::Gdi);

    // The overlay's rebuilt device is attached.
    platform.device = true;
    platform.deviceState = ResultOk;
    EXPECT_TRUE(controller.Start());
    EXPECT_EQ(controller.Backend(), CaptureBackend::Duplication);
    EXPECT_FALSE(platform.GdiOpen());
    EXPECT_EQ(platform.duplicationOpens, 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Quve] Capture device lost; capturing with GDI until a new one is attached (0x887A0005).\n");

    // A removal the acquire itself reports, and one found before duplicating.
    platform.acquires = {{DxgiResult::DeviceReset, false}};
    platform.deviceState = ResultOk;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    controller.Grab(Frame, settings);
    EXPECT_EQ(platform.deviceDrops, 2);
    platform.device = true;
    platform.deviceState = DxgiResult::DeviceRemoved;
    EXPECT_TRUE(controller.Start()); // GDI
    EXPECT_EQ(controller.Backend(), CaptureBackend::Gdi);
    EXPECT_EQ(platform.deviceDrops, 3);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

// Whatever the acquire answers, each frame acquired is released once, and only a new present
// is copied and read back (one grab later, without waiting for the GPU).
TEST_F(DuplicationControllerTest, EachAcquiredFrameIsReleasedOnceAndOnlyNewImagesAreCopied) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(controller.Start());

    // The pointer moved, nothing else: no copy, no sampling.
    platform.acquires = {{ResultOk, false}, {DxgiResult::WaitTimeout, false}, {ResultOk, false}};
    GrabFor(3.0f * Frame);
    EXPECT_EQ(platform.acquired, 2);
    EXPECT_EQ(platform.releases, 2);
    EXPECT_EQ(platform.copies, 0);
    EXPECT_EQ(platform.samplesRead, 0);
    EXPECT_FALSE(controller.LatestZones().valid);

    // A new image is copied; the GPU is still busy at the next grab, so it is read at the one
    // after that.
    platform.acquires = {{ResultOk, true}};
    platform.mapResults = {DxgiResult::WasStillDrawing};
    EXPECT_TRUE(controller.Grab(Frame, settings));
    EXPECT_EQ(platform.copies, 1);
    EXPECT_TRUE(controller.Grab(Frame, settings));
    EXPECT_EQ(platform.samplesRead, 0);
    EXPECT_TRUE(controller.Grab(Frame, settings));
    EXPECT_EQ(platform.samplesRead, 1);
    EXPECT_TRUE(controller.LatestZones().valid);
    EXPECT_TRUE(controller.Grab(Frame, settings));
    EXPECT_EQ(platform.samplesRead, 1); // read once

    // A copy that fails still releases its frame, then starts over.
    platform.acquires = {{ResultOk, true}};
    platform.copyResult = Failed;
    EXPECT_FALSE(controller.Grab(Frame, settings));
    EXPECT_EQ(controller.Backend(), CaptureBackend::None);
    EXPECT_EQ(platform.acquired, platform.releases);
    EXPECT_FALSE(platform.Duplicating());
    platform.copyResult = ResultOk;

    // A long mixed run.
    GrabFor(0.6f);
    ASSERT_EQ(controller.Backend(), CaptureBackend::Duplication);
    for (int i = 0; i < 60; ++i) {
        platform.acquires.push_back({i % 3 == 0 ? DxgiResult::WaitTimeout : ResultOk, i % 2 == 0});
    }
    GrabFor(2.0f);
    EXPECT_EQ(platform.acquired, platform.releases);
    EXPECT_EQ(platform.copies, 1 + 1 + 20);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

// Stop in the middle of duplication or GDI leaves nothing open, and the zones stay.
TEST_F(DuplicationControllerTest, StopClosesWhateverRunsAndKeepsTheZones) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(controller.Start());
    platform.acquires = {{ResultOk, true}};
    GrabFor(3.0f * Frame);
    ASSERT_TRUE(controller.LatestZones().valid);
    controller.Stop();
    EXPECT_FALSE(platform.Duplicating());
    EXPECT_EQ(controller.Backend(), CaptureBackend::None);
    EXPECT_TRUE(controller.LatestZones().valid);

    platform.device = false;
    EXPECT_TRUE(controller.Start());
    EXPECT_TRUE(platform.GdiOpen());
    controller.Stop();
    EXPECT_FALSE(platform.GdiOpen());
    testing::internal::GetCapturedStdout();
}

} // namespace
} // namespace Quve
