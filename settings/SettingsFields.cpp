#include "settings/SettingsFields.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Quve {

double SettingsField::Default() const {
    static const Settings defaults;
    return Get(defaults);
}

double SettingsField::Clamp(double value) const {
    if (std::isnan(value)) {
        return Default();
    }
    if (kind_ != FieldKind::Float) {
        value = std::round(value);
    }
    return std::clamp(value, min_, max_);
}

int32_t SettingsField::ClampInt(int64_t value) const {
    return static_cast<int32_t>(std::clamp(value, static_cast<int64_t>(min_), static_cast<int64_t>(max_)));
}

float SettingsField::ClampFloat(float value) const {
    if (std::isnan(value)) {
        return static_cast<float>(Default());
    }
    return std::clamp(value, static_cast<float>(min_), static_cast<float>(max_));
}

bool SettingsField::GetBool(const Settings& settings) const {
    assert(bool_ != nullptr);
    return bool_ != nullptr ? settings.*bool_ : Default() != 0.0;
}

void SettingsField::SetBool(Settings& settings, bool value) const {
    assert(bool_ != nullptr);
    if (bool_ != nullptr) {
        settings.*bool_ = value;
    }
}

int32_t SettingsField::GetInt(const Settings& settings) const {
    assert(int_ != nullptr);
    return int_ != nullptr ? settings.*int_ : static_cast<int32_t>(Default());
}

void SettingsField::SetInt(Settings& settings, int64_t value) const {
    assert(int_ != nullptr);
    if (int_ != nullptr) {
        settings.*int_ = ClampInt(value);
    }
}

float SettingsField::GetFloat(const Settings& settings) const {
    assert(float_ != nullptr);
    return float_ != nullptr ? settings.*float_ : static_cast<float>(Default());
}

void SettingsField::SetFloat(Settings& settings, float value) const {
    assert(float_ != nullptr);
    if (float_ != nullptr) {
        settings.*float_ = ClampFloat(value);
    }
}

double SettingsField::Get(const Settings& settings) const {
    if (bool_ != nullptr) {
        return settings.*bool_ ? 1.0 : 0.0;
    }
    if (int_ != nullptr) {
        return settings.*int_;
    }
    return settings.*float_;
}

void SettingsField::Set(Settings& settings, double value) const {
    const double clamped = Clamp(value);
    if (bool_ != nullptr) {
        settings.*bool_ = clamped != 0.0;
    } else if (int_ != nullptr) {
        settings.*int_ = static_cast<int32_t>(clamped);
    } else {
        settings.*float_ = static_cast<float>(clamped);
    }
}

const SettingsField* FindSettingsField(std::string_view key) {
    for (const SettingsField& field : SettingsFields()) {
        if (field.Key() == key) {
            return &field;
        }
    }
    return nullptr;
}

} // namespace Quve
