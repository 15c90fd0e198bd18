#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include "audio/AudioRing.h"
#include "audio/LoopbackPacket.h"

namespace Quve {

// Captures what the default output device plays (WASAPI shared-mode loopback) on its own
// "Pro Audio" thread, mixes each packet to mono into the AudioRing and keeps the RMS of the
// first two channels for the main loop. Follows the default device: a change or a lost
// stream makes the thread reopen the endpoint, retrying until it succeeds.
class WasapiLoopback {
public:
    // What the caller writes to the error stream (through LogError) when Setup fails.
    static constexpr std::string_view SetupFailedWarning =
        "Warning: WASAPI loopback initialization deferred or failed.";

    // Told by the system about default-device changes; only flags the migration and wakes the
    // capture thread. Reference counted like any COM object: only Release deletes it, which is
    // why the interface's missing virtual destructor does not matter here.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
    class DeviceNotificationClient final : public IMMNotificationClient {
    public:
        explicit DeviceNotificationClient(WasapiLoopback* owner);
        DeviceNotificationClient(const DeviceNotificationClient&) = delete;
        DeviceNotificationClient& operator=(const DeviceNotificationClient&) = delete;

        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState) override;
        HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR deviceId) override;
        HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR deviceId) override;
        HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                         LPCWSTR deviceId) override;
        HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR deviceId, const PROPERTYKEY key) override;

    private:
        ~DeviceNotificationClient() = default;

        std::atomic<ULONG> refCount{1};
        WasapiLoopback* owner; // not owned; outlives the registration
    };
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

    WasapiLoopback();
    ~WasapiLoopback();
    WasapiLoopback(const WasapiLoopback&) = delete;
    WasapiLoopback& operator=(const WasapiLoopback&) = delete;

    // Main thread, once: remembers the ring (not owned), initialises COM, registers for
    // default-device changes and opens the default endpoint. False when no stream could be
    // opened; the thread started by Start then waits for a device change.
    bool Setup(AudioRing* ring);
    // Starts the capture thread unless it runs.
    void Start();
    // Ends the capture thread and waits for it. Never from the capture thread itself.
    void Stop();

    // RMS of channel 0 and channel 1 of the last packet, written by the capture thread; the
    // main loop may read a value one packet old.
    std::atomic<float> leftLevel{0.0f};
    std::atomic<float> rightLevel{0.0f};
    // Set by the notification client or a lost stream; the capture thread then reopens.
    std::atomic<bool> deviceChanged{false};

private:
    bool OpenDefaultEndpoint();
    void ReleaseEndpoint();
    void CaptureThread();
    void MigrateEndpoint();
    void DrainPackets(std::vector<float>& scratch);
    void DeliverIdleSilence(std::vector<float>& scratch);
    void SignalEvent();
    // Sleeps, cut short by Stop; false when the thread should end.
    bool PauseUnlessStopped(DWORD milliseconds);

    Microsoft::WRL::ComPtr<IMMDeviceEnumerator> enumerator;
    Microsoft::WRL::ComPtr<IMMDevice> device;
    Microsoft::WRL::ComPtr<IAudioClient> audioClient;
    Microsoft::WRL::ComPtr<IAudioCaptureClient> captureClient;
    Microsoft::WRL::ComPtr<DeviceNotificationClient> notificationClient;
    bool notificationRegistered = false;
    // Auto-reset; signalled by the stream, the notification client and Stop. Created by the
    // first successful stream set-up, kept until destruction.
    std::atomic<HANDLE> event{nullptr};
    HANDLE stopEvent = nullptr; // manual reset; set by Stop so that no pause delays it
    std::thread worker;
    std::atomic<bool> running{false};
    AudioRing* ring = nullptr; // not owned
    float sampleRate = 48000.0f;
    uint32_t channels = 2;
    WAVEFORMATEX* mixFormat = nullptr; // CoTaskMemFree
    bool isFloat = true;
    PacketSampleFormat sampleFormat = PacketSampleFormat::Float32;
    bool comInitialized = false;
};

} // namespace Quve
