#include "audio/WasapiLoopback_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/Log.h"

namespace Quve {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return 0.0;
    }
    auto seconds = [](const FILETIME& t) {
        ULARGE_INTEGER value;
        value.LowPart = t.dwLowDateTime;
        value.HighPart = t.dwHighDateTime;
        return static_cast<double>(value.QuadPart) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

size_t CountOf(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) {
        ++count;
    }
    return count;
}

// Wine offers no loopback capture: the endpoint cannot be opened, so Setup reports failure
// and the caller's warning is logged, while the thread still starts, idles without spinning
// and stops at once, as often as it is asked to.
TEST(WasapiLoopback, WithoutLoopbackTheThreadIdlesAndStopsPromptly) {
    AudioRing ring;
    WasapiLoopback loopback;
    const bool opened = loopback.Setup(&ring);
    if (opened) {
        GTEST_SKIP() << "this system opened a loopback stream; the fallback path cannot be observed here";
    }

    testing::internal::CaptureStderr();
    LogError(WasapiLoopback::SetupFailedWarning);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Quve] Warning: WASAPI loopback initialization deferred or failed.\n");

    loopback.Start();
    const double cpuBefore = ProcessCpuSeconds();
    const Clock::time_point idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double wallSeconds = MillisecondsSince(idleStart) / 1000.0;
    const double cpuShare = (ProcessCpuSeconds() - cpuBefore) / wallSeconds;
    EXPECT_LT(cpuShare, 0.05) << "the idle capture thread used " << cpuShare * 100.0 << " % of a core";

    const Clock::time_point stopStart = Clock::now();
    loopback.Stop();
    EXPECT_LT(MillisecondsSince(stopStart), 200.0);

    for (int round = 0; round < 10; ++round) {
        loopback.Start();
        loopback.Start(); // a second Start while running changes nothing
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 7));
        const Clock::time_point start = Clock::now();
        loopback.Stop();
        loopback.Stop();
        EXPECT_LT(MillisecondsSince(start), 200.0) << "round " << round;
    }
    EXPECT_EQ(loopback.leftLevel.load(), 0.0f);
    EXPECT_EQ(loopback.rightLevel.load(), 0.0f);
    float drained[16];
    EXPECT_EQ(ring.Pop(drained, 16), 0u);
}

// A default-device change while the endpoint cannot be reopened: the thread announces the
// migration and then retries every 650 ms (150 ms settle + 500 ms pause), and Stop does not
// wait for a pause to run out.
TEST(WasapiLoopback, DeviceChangeWithoutEndpointRetriesEvery650Milliseconds) {
    AudioRing ring;
    WasapiLoopback loopback;
    if (loopback.Setup(&ring)) {
        GTEST_SKIP() << "this system opened a loopback stream; reopening would succeed here";
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loopback.Start();
    auto* client = new WasapiLoopback::DeviceNotificationClient(&loopback);
    EXPECT_EQ(client->OnDefaultDeviceChanged(eRender, eConsole, L"{0.0.0.00000000}.{test}"), S_OK);
    client->Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(1450)); // attempts at ~150, ~800, ~1450 ms
    const Clock::time_point stopStart = Clock::now();
    loopback.Stop();
    const double stopMilliseconds = MillisecondsSince(stopStart);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_LT(stopMilliseconds, 200.0);
    const std::string migrating = "[Quve] Default audio device changed or invalidated. Migrating stream...\n";
    const std::string retry = "[Quve] Failed to reacquire audio endpoint; will retry.\n";
    const size_t attempts = CountOf(out, migrating);
    EXPECT_GE(attempts, 2u) << out;
    EXPECT_LE(attempts, 3u) << out;
    EXPECT_GE(CountOf(err, retry), attempts - 1) << err;
    EXPECT_LE(CountOf(err, retry), attempts) << err;
    EXPECT_EQ(out.find("Successfully migrated"), std::string::npos);
}

// Polls every millisecond for up to two seconds.
template <typename Condition>
bool WaitUntil(Condition condition) {
    const Clock::time_point start = Clock::now();
    while (!condition()) {
        if (MillisecondsSince(start) > 2000.0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A Stop that cuts a migration short, before the endpoint is reopened, leaves the migration
// pending: the next Start takes it up again rather than idling without a stream.
TEST(WasapiLoopback, AMigrationCutShortByStopResumesOnTheNextStart) {
    AudioRing ring;
    WasapiLoopback loopback;
    if (loopback.Setup(&ring)) {
        GTEST_SKIP() << "this system opened a loopback stream; reopening would succeed here";
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loopback.Start();
    auto* client = new WasapiLoopback::DeviceNotificationClient(&loopback);
    client->OnDefaultDeviceChanged(eRender, eMultimedia, L"{0.0.0.00000000}.{test}");
    client->Release();
    // The thread takes the request within one 50 ms pause and then settles for 150 ms, during
    // which Stop arrives.
    const bool takenFirst = WaitUntil([&] { return !loopback.deviceChanged.load(); });
    loopback.Stop();
    const bool pendingAfterStop = loopback.deviceChanged.load();
    loopback.Start();
    const bool takenAgain = WaitUntil([&] { return !loopback.deviceChanged.load(); });
    loopback.Stop();
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();

    EXPECT_TRUE(takenFirst);
    EXPECT_TRUE(pendingAfterStop);
    EXPECT_TRUE(takenAgain);
    EXPECT_EQ(CountOf(out, "[Quve] Default audio device changed or invalidated. Migrating stream...\n"), 2u)
        << out;
}

// At sign-in the audio service may not be up yet: without a stream the thread keeps trying,
// every five seconds, and says why only once.
TEST(WasapiLoopback, WithoutAStreamTheThreadRetriesQuietly) {
    AudioRing ring;
    WasapiLoopback loopback;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    if (loopback.Setup(&ring)) {
        loopback.Stop();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        GTEST_SKIP() << "this system opened a loopback stream";
    }
    EXPECT_EQ(loopback.OpenAttempts(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(5400));
    const unsigned attempts = loopback.OpenAttempts();
    loopback.Stop();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(attempts, 2u);
    EXPECT_EQ(out, "");
    EXPECT_EQ(CountOf(err, "[Quve] Audio loopback unavailable: "), 1u) << err;
}

// The capture's COM objects live in the capture thread's own apartment: Setup leaves the
// calling thread's COM alone, so a thread that sets up capture first can still become a
// single-threaded apartment (as the main thread of the program is).
TEST(WasapiLoopback, SetupLeavesTheCallersApartmentAlone) {
    std::thread caller([] {
        AudioRing ring;
        WasapiLoopback loopback;
        testing::internal::CaptureStderr();
        const bool opened = loopback.Setup(&ring);
        testing::internal::GetCapturedStderr();
        const HRESULT single = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        EXPECT_EQ(single, S_OK) << std::hex << single;
        if (SUCCEEDED(single)) {
            CoUninitialize();
        }
        if (!opened) {
            EXPECT_EQ(loopback.MixRate(), 48000.0f); // nothing opened yet
        }
        loopback.Stop();
    });
    caller.join();
}

TEST(WasapiLoopback, NotificationClientAnswersOnlyItsOwnInterfaces) {
    WasapiLoopback loopback;
    auto* client = new WasapiLoopback::DeviceNotificationClient(&loopback);

    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(client->QueryInterface(__uuidof(IAudioClient), &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(client->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);

    const IID answered[] = {__uuidof(IUnknown), __uuidof(IMMNotificationClient)};
    ULONG expectedCount = 1;
    for (const IID& iid : answered) {
        object = nullptr;
        ASSERT_EQ(client->QueryInterface(iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<IMMNotificationClient*>(client));
        ++expectedCount; // QueryInterface added a reference
    }
    EXPECT_EQ(client->AddRef(), expectedCount + 1);
    for (ULONG remaining = expectedCount; remaining > 0; --remaining) {
        EXPECT_EQ(client->Release(), remaining);
    }
    EXPECT_EQ(client->Release(), 0u); // the last reference deletes it

    auto* other = new WasapiLoopback::DeviceNotificationClient(&loopback);
    EXPECT_EQ(other->OnDeviceAdded(L"id"), S_OK);
    EXPECT_EQ(other->OnDeviceRemoved(L"id"), S_OK);
    EXPECT_EQ(other->OnDeviceStateChanged(L"id", DEVICE_STATE_ACTIVE), S_OK);
    EXPECT_EQ(other->OnPropertyValueChanged(L"id", PROPERTYKEY{}), S_OK);
    EXPECT_FALSE(loopback.deviceChanged.load()) << "only a default-device change asks for a migration";
    other->Release();
}

TEST(WasapiLoopback, OnlyTheDefaultRenderDeviceForConsoleOrMultimediaMigrates) {
    struct Case {
        EDataFlow flow;
        ERole role;
        bool migrates;
    };
    const Case cases[] = {
        {eRender, eConsole, true},   {eRender, eMultimedia, true},   {eRender, eCommunications, false},
        {eCapture, eConsole, false}, {eCapture, eMultimedia, false}, {eCapture, eCommunications, false},
        {eAll, eConsole, false},
    };
    for (const Case& c : cases) {
        WasapiLoopback loopback;
        auto* client = new WasapiLoopback::DeviceNotificationClient(&loopback);
        EXPECT_EQ(client->OnDefaultDeviceChanged(c.flow, c.role, L"{0.0.0.00000000}.{test}"), S_OK);
        EXPECT_EQ(loopback.deviceChanged.load(), c.migrates) << "flow " << c.flow << " role " << c.role;
        client->Release();
    }
}

} // namespace
} // namespace Quve
