#pragma once

namespace Quve {

// Seconds between attempts to rebuild an overlay's GPU objects while they cannot be rebuilt
// (during a GPU reset the new device often takes a few seconds to appear).
inline constexpr float RecoveryRetryInterval = 1.0f;

// When an overlay that lost its GPU device tries to rebuild: at once, then about once a
// second for as long as that fails, driven by the frames' dt, so a device that never comes
// back costs one attempt a second and never a spinning loop.
class DeviceRecovery {
public:
    // The device was found lost (a draw or a check of the device failed): the GPU objects are
    // gone, and the next Due asks for a rebuild.
    void Lose() {
        lost = true;
        sinceAttempt = RecoveryRetryInterval;
    }

    // Advances by dt; true when a rebuild should be attempted now.
    bool Due(float dt) {
        if (!lost) {
            return false;
        }
        sinceAttempt += dt;
        if (sinceAttempt < RecoveryRetryInterval) {
            return false;
        }
        sinceAttempt = 0.0f;
        ++attempts;
        return true;
    }

    // The outcome of the attempt Due asked for.
    void Rebuilt(bool succeeded) { lost = !succeeded; }

    bool Lost() const { return lost; }
    // Rebuilds attempted since the overlay was made.
    unsigned Attempts() const { return attempts; }

private:
    bool lost = false;
    float sinceAttempt = 0.0f;
    unsigned attempts = 0;
};

} // namespace Quve
