#include "audio/WasapiLoopback_win.h"

#include <algorithm>
#include <cstdio>

#include <mmreg.h>

#include <ksmedia.h>

#include "common/Log.h"

namespace Quve {

namespace {

constexpr REFERENCE_TIME BufferDuration = 100000; // 10 ms in 100-ns units
constexpr DWORD EventWaitMilliseconds = 50;
constexpr DWORD MigrationSettleMilliseconds = 150;
constexpr DWORD MigrationRetryMilliseconds = 500;
constexpr size_t ReservedPacketFrames = 4096;

// The MMCSS entry points, taken from avrt.dll in the system folder only: a plain import
// would let a planted avrt.dll beside the executable be loaded instead.
class MultimediaClass {
public:
    MultimediaClass() {
        module = LoadLibraryExW(L"avrt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) {
            return;
        }
        using SetFunction = HANDLE(WINAPI*)(LPCWSTR, LPDWORD);
        using RevertFunction = BOOL(WINAPI*)(HANDLE);
        auto set = reinterpret_cast<SetFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "AvSetMmThreadCharacteristicsW")));
        revert = reinterpret_cast<RevertFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "AvRevertMmThreadCharacteristics")));
        if (set != nullptr) {
            DWORD taskIndex = 0;
            task = set(L"Pro Audio", &taskIndex);
        }
    }
    ~MultimediaClass() {
        if (task != nullptr && revert != nullptr) {
            revert(task);
        }
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
    MultimediaClass(const MultimediaClass&) = delete;
    MultimediaClass& operator=(const MultimediaClass&) = delete;

private:
    HMODULE module = nullptr;
    HANDLE task = nullptr;
    BOOL(WINAPI* revert)(HANDLE) = nullptr;
};

bool IsFloatFormat(const WAVEFORMATEX& format) {
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        return true;
    }
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
        format.cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
        return IsEqualGUID(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) != FALSE;
    }
    return false;
}

} // namespace

// ---- DeviceNotificationClient

WasapiLoopback::DeviceNotificationClient::DeviceNotificationClient(WasapiLoopback* loopback)
    : owner(loopback) {}

HRESULT STDMETHODCALLTYPE WasapiLoopback::DeviceNotificationClient::QueryInterface(REFIID iid,
                                                                                   void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IMMNotificationClient))) {
        *object = static_cast<IMMNotificationClient*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE WasapiLoopback::DeviceNotificationClient::AddRef() {
    return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG STDMETHODCALLTYPE WasapiLoopback::DeviceNotificationClient::Release() {
    const ULONG remaining = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        delete this;
    }
    return remaining;
}

HRESULT STDMETHODCALLTYPE WasapiLoopback::DeviceNotificationClient::OnDeviceStateChanged(LPCWSTR, DWORD) {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WasapiLoopback::DeviceNotificationClient::OnDeviceAdded(LPCWSTR) {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WasapiLoopback::DeviceNotificationClient::OnDeviceRemoved(LPCWSTR) {
    return S_OK;
}

// Only the render device that plays music and system sounds matters; the communications
// default and capture devices change nothing we listen to.
HRESULT STDMETHODCALLTYPE WasapiLoopback::DeviceNotificationClient::OnDefaultDeviceChanged(EDataFlow flow,
                                                                                           ERole role,
                                                                                           LPCWSTR) {
    if (flow == eRender && (role == eConsole || role == eMultimedia)) {
        owner->deviceChanged.exchange(true);
        owner->SignalEvent();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE
WasapiLoopback::DeviceNotificationClient::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) {
    return S_OK;
}

// ---- WasapiLoopback

WasapiLoopback::WasapiLoopback() {
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

WasapiLoopback::~WasapiLoopback() {
    Stop();
    if (notificationClient) {
        if (notificationRegistered && enumerator) {
            enumerator->UnregisterEndpointNotificationCallback(notificationClient.Get());
        }
        notificationClient.Reset();
    }
    ReleaseEndpoint();
    if (HANDLE streamEvent = event.exchange(nullptr)) {
        CloseHandle(streamEvent);
    }
    if (stopEvent != nullptr) {
        CloseHandle(stopEvent);
    }
    enumerator.Reset();
    if (comInitialized) {
        CoUninitialize();
    }
}

bool WasapiLoopback::Setup(AudioRing* audioRing) {
    ring = audioRing;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
        return false;
    }
    if (SUCCEEDED(com) && !comInitialized) {
        comInitialized = true;
    } else if (SUCCEEDED(com)) {
        CoUninitialize(); // a second Setup keeps a single reference on this thread
    }

    if (notificationClient && notificationRegistered && enumerator) {
        enumerator->UnregisterEndpointNotificationCallback(notificationClient.Get());
    }
    notificationRegistered = false;
    notificationClient.Reset();
    enumerator.Reset();
    if (FAILED(
            CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&enumerator)))) {
        return false;
    }
    // The client starts with the one reference that notificationClient takes over.
    notificationClient.Attach(new DeviceNotificationClient(this));
    notificationRegistered =
        SUCCEEDED(enumerator->RegisterEndpointNotificationCallback(notificationClient.Get()));
    return OpenDefaultEndpoint();
}

void WasapiLoopback::Start() {
    if (running.exchange(true)) {
        return;
    }
    if (stopEvent != nullptr) {
        ResetEvent(stopEvent);
    }
    worker = std::thread([this] { CaptureThread(); });
}

void WasapiLoopback::Stop() {
    if (!running.exchange(false)) {
        return;
    }
    SignalEvent();
    if (stopEvent != nullptr) {
        SetEvent(stopEvent);
    }
    if (worker.joinable()) {
        worker.join();
    }
}

void WasapiLoopback::SignalEvent() {
    if (HANDLE streamEvent = event.load()) {
        SetEvent(streamEvent);
    }
}

bool WasapiLoopback::PauseUnlessStopped(DWORD milliseconds) {
    if (stopEvent != nullptr) {
        WaitForSingleObject(stopEvent, milliseconds);
    } else {
        Sleep(milliseconds);
    }
    return running.load();
}

bool WasapiLoopback::OpenDefaultEndpoint() {
    ReleaseEndpoint();
    if (!enumerator && FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                               IID_PPV_ARGS(&enumerator)))) {
        return false;
    }
    if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device))) {
        return false;
    }
    if (FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                reinterpret_cast<void**>(audioClient.GetAddressOf())))) {
        return false;
    }
    if (FAILED(audioClient->GetMixFormat(&mixFormat)) || mixFormat == nullptr) {
        return false;
    }
    sampleRate = static_cast<float>(mixFormat->nSamplesPerSec);
    channels = mixFormat->nChannels;
    isFloat = IsFloatFormat(*mixFormat);
    sampleFormat = PacketSampleFormatFor(isFloat, mixFormat->wBitsPerSample);
    if (FAILED(audioClient->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                       AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                       BufferDuration, 0, mixFormat, nullptr))) {
        return false;
    }
    if (event.load() == nullptr) {
        HANDLE created = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (created == nullptr) {
            return false;
        }
        event.store(created);
    }
    if (FAILED(audioClient->SetEventHandle(event.load()))) {
        return false;
    }
    return SUCCEEDED(audioClient->GetService(IID_PPV_ARGS(&captureClient)));
}

void WasapiLoopback::ReleaseEndpoint() {
    if (audioClient) {
        audioClient->Stop();
    }
    captureClient.Reset();
    audioClient.Reset();
    device.Reset();
    if (mixFormat != nullptr) {
        CoTaskMemFree(mixFormat);
        mixFormat = nullptr;
    }
}

void WasapiLoopback::CaptureThread() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        const MultimediaClass proAudio;
        if (audioClient) {
            audioClient->Start();
        }
        std::vector<float> scratch(ReservedPacketFrames);
        while (running.load()) {
            if (deviceChanged.exchange(false)) {
                MigrateEndpoint();
                continue;
            }
            DWORD waited = WAIT_FAILED;
            if (HANDLE streamEvent = event.load()) {
                waited = WaitForSingleObject(streamEvent, EventWaitMilliseconds);
            } else {
                PauseUnlessStopped(EventWaitMilliseconds);
            }
            if (!running.load()) {
                break;
            }
            if (captureClient && waited == WAIT_OBJECT_0) {
                DrainPackets(scratch);
            } else if (captureClient && waited == WAIT_TIMEOUT) {
                DeliverIdleSilence(scratch);
            }
        }
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
}

void WasapiLoopback::MigrateEndpoint() {
    LogInfo("Default audio device changed or invalidated. Migrating stream...");
    ReleaseEndpoint();
    if (!PauseUnlessStopped(MigrationSettleMilliseconds)) {
        // Stopped before the endpoint was reopened: a later Start must still reopen it.
        deviceChanged.exchange(true);
        return;
    }
    if (!OpenDefaultEndpoint()) {
        LogError("Failed to reacquire audio endpoint; will retry.");
        deviceChanged.exchange(true);
        PauseUnlessStopped(MigrationRetryMilliseconds);
        return;
    }
    audioClient->Start();
    char line[128];
    std::snprintf(line, sizeof line, "Successfully migrated audio capture to new endpoint (%g Hz, %u ch).",
                  static_cast<double>(sampleRate), static_cast<unsigned>(channels));
    LogInfo(line);
}

// The stream is open but delivered nothing for a whole wait: the endpoint is idle. Silence
// stands in for it, so the analyzer's silence gate closes and the channel levels fall to 0
// instead of holding the last sound.
void WasapiLoopback::DeliverIdleSilence(std::vector<float>& scratch) {
    if (ring == nullptr) {
        return;
    }
    const size_t frames = IdleSilenceFrames(sampleRate, EventWaitMilliseconds, AudioRing::Capacity - 1);
    if (scratch.size() < frames) {
        scratch.resize(frames);
    }
    std::fill_n(scratch.data(), frames, 0.0f);
    leftLevel.store(0.0f, std::memory_order_relaxed);
    rightLevel.store(0.0f, std::memory_order_relaxed);
    ring->Push(scratch.data(), frames);
}

void WasapiLoopback::DrainPackets(std::vector<float>& scratch) {
    UINT32 pending = 0;
    HRESULT result = captureClient->GetNextPacketSize(&pending);
    while (SUCCEEDED(result) && pending > 0) {
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        result = captureClient->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
        if (FAILED(result)) {
            break;
        }
        if (frames > 0 && ring != nullptr) {
            if (scratch.size() < frames) {
                scratch.resize(frames);
            }
            const PacketLevels levels =
                ConvertLoopbackPacket(data, frames, channels, sampleFormat,
                                      (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0, scratch.data());
            leftLevel.store(levels.left, std::memory_order_relaxed);
            rightLevel.store(levels.right, std::memory_order_relaxed);
            ring->Push(scratch.data(), frames);
        }
        captureClient->ReleaseBuffer(frames);
        result = captureClient->GetNextPacketSize(&pending);
    }
    if (result == AUDCLNT_E_DEVICE_INVALIDATED || result == AUDCLNT_E_RESOURCES_INVALIDATED) {
        deviceChanged.exchange(true);
    }
}

} // namespace Quve
