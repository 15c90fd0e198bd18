#include "settings/ConfigFormat.h"

#include "settings/SettingsFields.h"

#include "common/TextConvert.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>

namespace Quve {
namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr size_t NumberWindow = 32; // bytes a number may take, so a huge digit run costs nothing

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsValueSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The white space a C number conversion skips in front of the number.
bool IsNumberSpace(char c) {
    return IsValueSpace(c) || c == '\v' || c == '\f';
}

// ---- Writer ----

void AppendInt(std::string& out, int32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Fixed notation with exactly the given number of decimals; to_chars never uses the locale,
// so the separator is always a period. A value that rounds to zero is written without a
// minus sign.
void AppendFixed(std::string& out, float value, int decimals) {
    char buffer[64]; // the largest float in fixed notation with 4 decimals needs 45 bytes
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    if (text.size() > 1 && text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos) {
        text.remove_prefix(1);
    }
    out.append(text);
}

void AppendBool(std::string& out, bool value) {
    out.append(value ? "true" : "false");
}

void AppendKey(std::string& out, std::string_view key) {
    out.append("  ");
    out.push_back('"');
    out.append(key);
    out.append("\": ");
}

// One top-level key line, ended by a comma and a line end.
class LineWriter {
public:
    explicit LineWriter(std::string& out) : out_(out) {}

    void Int(std::string_view key, int32_t value) {
        AppendKey(out_, key);
        AppendInt(out_, value);
        End();
    }
    void Fixed(std::string_view key, float value, int decimals) {
        AppendKey(out_, key);
        AppendFixed(out_, value, decimals);
        End();
    }
    void Bool(std::string_view key, bool value) {
        AppendKey(out_, key);
        AppendBool(out_, value);
        End();
    }

private:
    void End() {
        out_.push_back(',');
        out_.append(LineEnd);
    }

    std::string& out_; // not owned
};

// Quotes and backslashes get a backslash; control bytes are dropped (the reader has no
// escapes for them); every other byte, including multi-byte UTF-8, is copied.
void AppendEscapedName(std::string& out, std::wstring_view name) {
    for (const char c : WideToUtf8(name)) {
        if (static_cast<unsigned char>(c) < 0x20) {
            continue;
        }
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
}

void AppendProfile(std::string& out, const AppProfile& profile) {
    out.append("    { \"exe\": \"");
    AppendEscapedName(out, profile.exe);
    out.append("\", \"mode\": ");
    AppendInt(out, profile.mode);
    out.append(", \"motion\": ");
    AppendInt(out, profile.motion);
    out.append(", \"enabled\": ");
    AppendBool(out, profile.enabled);
    out.append(" }");
}

// ---- Reader ----

// Position of the closing quote of the string whose opening quote is at open, stepping over
// backslash escapes; npos when the string does not end before limit.
size_t SkipQuoted(std::string_view text, size_t open, size_t limit) {
    for (size_t i = open + 1; i < limit; ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i;
        }
    }
    return std::string_view::npos;
}

// First c in [from, limit) that lies outside quoted strings; npos when there is none.
size_t FindOutsideQuotes(std::string_view text, char c, size_t from, size_t limit) {
    for (size_t i = from; i < limit; ++i) {
        if (text[i] == c) {
            return i;
        }
        if (text[i] == '"') {
            i = SkipQuoted(text, i, limit);
            if (i == std::string_view::npos) {
                return i;
            }
        }
    }
    return std::string_view::npos;
}

// First position in [from, lastStart) where needle, a quoted key, starts; the text holds the
// whole needle at every such position. Candidates are found with memchr by the key's first
// letter rather than by its opening quote: a JSON text is full of quotes, a given letter
// comes far less often.
size_t FindNeedle(std::string_view text, std::string_view needle, size_t from, size_t lastStart) {
    while (from < lastStart) {
        const void* hit = std::memchr(text.data() + from + 1, needle[1], lastStart - from);
        if (hit == nullptr) {
            return std::string_view::npos;
        }
        const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - text.data()) - 1;
        if (text.compare(at, needle.size(), needle) == 0) {
            return at;
        }
        from = at + 1;
    }
    return std::string_view::npos;
}

// At most the number window from the value onwards, with the conversion's leading white space
// skipped; empty when the key is missing.
std::string_view NumberText(const ScanRange& range, std::string_view key) {
    const std::optional<size_t> at = FindValue(range, key);
    if (!at) {
        return {};
    }
    std::string_view window = range.text.substr(*at, NumberWindow);
    while (!window.empty() && IsNumberSpace(window.front())) {
        window.remove_prefix(1);
    }
    return window;
}

AppProfile ReadProfile(const ScanRange& object) {
    const AppProfile defaults;
    AppProfile profile;
    profile.exe = Utf8ToWide(ReadString(object, "exe", {}));
    profile.mode = FieldFor("mode").ClampInt(ReadInt(object, "mode", defaults.mode));
    profile.motion = FieldFor("motion").ClampInt(ReadInt(object, "motion", defaults.motion));
    profile.enabled = ReadBool(object, "enabled", defaults.enabled);
    return profile;
}

// Every object of the profiles array. The array ends at its first ']' outside a quoted
// string; each object runs from a '{' to the next '}' outside a quoted string, so names
// holding brackets or braces neither end the list nor split an entry. Each scan starts where
// the previous one stopped, so the whole array is read in one pass.
void ReadProfiles(std::string_view text, size_t profilesAt, std::vector<AppProfile>& profiles) {
    const size_t npos = std::string_view::npos;
    const size_t arrayEnd = FindOutsideQuotes(text, ']', profilesAt, text.size());
    const size_t objectLimit = arrayEnd == npos ? text.size() : arrayEnd;
    size_t pos = profilesAt;
    while (pos < text.size()) {
        const size_t objStart = FindOutsideQuotes(text, '{', pos, objectLimit);
        if (objStart == npos) {
            return;
        }
        const size_t objEnd = FindOutsideQuotes(text, '}', objStart + 1, text.size());
        if (objEnd == npos) {
            return;
        }
        AppProfile profile = ReadProfile(ScanRange{text, objStart, objEnd});
        if (!profile.exe.empty()) {
            profiles.push_back(std::move(profile));
        }
        pos = objEnd + 1;
    }
}

} // namespace

std::string WriteConfigText(const Settings& s) {
    std::string out;
    out.reserve(1024 + 96 * s.profiles.size());
    out.push_back('{');
    out.append(LineEnd);
    LineWriter line(out);
    line.Int("version", ConfigVersion);
    for (const SettingsField& field : SettingsFields()) {
        switch (field.Kind()) {
        case FieldKind::Bool:
            line.Bool(field.Key(), field.GetBool(s));
            break;
        case FieldKind::Int:
        case FieldKind::Enum:
            line.Int(field.Key(), field.GetInt(s));
            break;
        case FieldKind::Float:
            line.Fixed(field.Key(), field.GetFloat(s), field.Decimals());
            break;
        }
    }

    AppendKey(out, "profiles");
    out.push_back('[');
    for (size_t i = 0; i < s.profiles.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        out.append(LineEnd);
        AppendProfile(out, s.profiles[i]);
    }
    if (!s.profiles.empty()) {
        out.append(LineEnd);
        out.append("  ");
    }
    out.push_back(']');
    out.append(LineEnd);
    out.push_back('}');
    out.append(LineEnd);
    return out;
}

void ReadConfigText(std::string_view text, Settings& s) {
    const Settings d; // defaults
    const size_t profilesAt = text.find("\"profiles\"");
    // Top-level keys are taken only from before the profiles array.
    const ScanRange top{text, 0, profilesAt == std::string_view::npos ? text.size() : profilesAt};

    const int64_t version = ReadInt(top, "version", 0);
    for (const SettingsField& field : SettingsFields()) {
        if (!field.IsReadFromFile()) {
            continue;
        }
        const std::string_view key = field.Key();
        switch (field.Kind()) {
        case FieldKind::Bool:
            field.SetBool(s, ReadBool(top, key, field.GetBool(d)));
            break;
        case FieldKind::Int:
        case FieldKind::Enum:
            field.SetInt(s, ReadInt(top, key, field.GetInt(d)));
            break;
        case FieldKind::Float:
            field.SetFloat(s, ReadFloat(top, key, field.GetFloat(d)));
            break;
        }
    }
    if (version < FirstVersionWithCurrentThickness) {
        // Thickness values from files before version 3 do not carry over to today's glow size.
        s.thickness = d.thickness;
    }

    s.profiles.clear();
    if (profilesAt != std::string_view::npos) {
        ReadProfiles(text, profilesAt, s.profiles);
    }
}

std::optional<size_t> FindValue(const ScanRange& range, std::string_view key) {
    const std::string_view text = range.text;
    const size_t end = std::min(range.end, text.size());
    std::string needle;
    needle.reserve(key.size() + 2);
    needle.push_back('"');
    needle.append(key);
    needle.push_back('"');
    // Only matches that start before end count.
    const size_t lastStart = std::min(end, text.size() - std::min(text.size(), needle.size() - 1));
    size_t from = range.begin;
    while (from < lastStart) {
        const size_t at = FindNeedle(text, needle, from, lastStart);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        // A name is a key only when a colon follows it; a profile named exactly like a key
        // ("mode") is a value and must not be read as one.
        size_t pos = at + needle.size();
        while (pos < end && IsValueSpace(text[pos])) {
            ++pos;
        }
        if (pos < end && text[pos] == ':') {
            ++pos;
            while (pos < text.size() && IsValueSpace(text[pos])) {
                ++pos;
            }
            if (pos >= text.size()) {
                return std::nullopt;
            }
            return pos;
        }
        from = at + 1;
    }
    return std::nullopt;
}

int64_t ReadInt(const ScanRange& range, std::string_view key, int64_t fallback) {
    std::string_view number = NumberText(range, key);
    const size_t firstDigit = !number.empty() && (number.front() == '+' || number.front() == '-') ? 1 : 0;
    if (number.size() <= firstDigit || !IsDigit(number[firstDigit])) {
        return fallback;
    }
    if (number.front() == '+') {
        number.remove_prefix(1); // from_chars takes a minus sign but no plus
    }
    int64_t value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    return result.ec == std::errc() ? value : fallback;
}

float ReadFloat(const ScanRange& range, std::string_view key, float fallback) {
    std::string_view number = NumberText(range, key);
    const bool negative = !number.empty() && number.front() == '-';
    if (!number.empty() && (number.front() == '-' || number.front() == '+')) {
        number.remove_prefix(1);
    }
    // A digit, or a point and a digit, must come first: from_chars alone would also take the
    // words "inf" and "nan", which are no settings value.
    const bool startsNumber =
        !number.empty() &&
        (IsDigit(number[0]) || (number[0] == '.' && number.size() > 1 && IsDigit(number[1])));
    if (!startsNumber) {
        return fallback;
    }
    float value = 0.0f;
    const auto result =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    if (result.ec != std::errc()) {
        return fallback; // no digits, or too large or too small for a float
    }
    return negative ? -value : value;
}

bool ReadBool(const ScanRange& range, std::string_view key, bool fallback) {
    const std::optional<size_t> at = FindValue(range, key);
    if (!at) {
        return fallback;
    }
    const std::string_view value = range.text.substr(*at);
    if (value.starts_with("true")) {
        return true;
    }
    if (value.starts_with("false")) {
        return false;
    }
    return fallback;
}

std::string ReadString(const ScanRange& range, std::string_view key, std::string_view fallback) {
    const std::optional<size_t> at = FindValue(range, key);
    const std::string_view text = range.text;
    if (!at || text[*at] != '"') {
        return std::string(fallback);
    }
    const size_t limit = std::min(text.size(), range.end);
    std::string value;
    for (size_t i = *at + 1; i < limit; ++i) {
        char c = text[i];
        if (c == '"') {
            break;
        }
        if (c == '\\') {
            if (++i >= limit) {
                break;
            }
            c = text[i];
        }
        value.push_back(c);
    }
    return value;
}

} // namespace Quve
