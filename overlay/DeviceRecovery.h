#pragma once

namespace Quve {

// Seconds between attempts to rebuild an overlay's GPU objects while they cannot be rebuilt
// (during a GPU reset the new device often takes a few seconds to appear).
inline constexpr float RecoveryRetryInterval = 1.0f;
// After this many failed attempts in a row the device is not coming back soon (a driver
// being replaced, a GPU gone): the attempts slow down to one every SlowRecoveryRetryInterval,
// since each costs a device creation.
inline constexpr unsigned FastRecoveryAttempts = 10;
inline constexpr float SlowRecoveryRetryInterval = 10.0f;

// When an overlay that lost its GPU device tries to rebuild: at once, then about once a
// second, and after ten failures every ten seconds, driven by the frames' dt, so a device
// that never comes back never makes the loop spin.
class DeviceRecovery {
public:
    // The device was found lost (a draw or a check of the device failed): the GPU objects are
    // gone, and the next Due asks for a rebuild.
    void Lose() {
        lost = true;
        failuresInARow = 0;
        sinceAttempt = RecoveryRetryInterval;
    }

    // Advances by dt; true when a rebuild should be attempted now.
    bool Due(float dt) {
        if (!lost) {
            return false;
        }
        sinceAttempt += dt;
        const float interval =
            failuresInARow < FastRecoveryAttempts ? RecoveryRetryInterval : SlowRecoveryRetryInterval;
        if (sinceAttempt < interval) {
            return false;
        }
        sinceAttempt = 0.0f;
        ++attempts;
        return true;
    }

    // The outcome of the attempt Due asked for.
    void Rebuilt(bool succeeded) {
        lost = !succeeded;
        failuresInARow = succeeded ? 0 : failuresInARow + 1;
    }

    bool Lost() const { return lost; }
    // Rebuilds attempted since the overlay was made.
    unsigned Attempts() const { return attempts; }

private:
    bool lost = false;
    float sinceAttempt = 0.0f;
    unsigned failuresInARow = 0;
    unsigned attempts = 0;
};

} // namespace Quve
