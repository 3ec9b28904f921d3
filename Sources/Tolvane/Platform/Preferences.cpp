/*
 * Stores typed values under text keys and converts them leniently when they are read. The typed
 * reads of the base class all go through the virtual value(), so the memory and the QSettings
 * store share the same conversions and differ only in how they keep a value. The process-wide
 * instance sits in one slot that is filled on first use or replaced beforehand.
 */
#include "Tolvane/Platform/Preferences.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <charconv>
#include <cmath>

namespace tolvane {

namespace {

// Whole text as a decimal integer; anything else, including overflow, gives nothing.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    // from_chars ignores the locale and takes neither leading spaces nor a plus sign. It may stop
    // early, so the end is checked too: "12" gives 12, but "12px" gives nothing.
    std::int64_t out = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return out;
}

std::optional<double> parseNumber(std::string_view text) {
    double out = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // from_chars also reads "inf" and "nan" as numbers, so the result must be finite as well.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(out)) return std::nullopt;
    return out;
}

// Gives 3 for 3.0 and nothing for 3.5. The lower bound itself, -2^63, fits and is let through.
std::optional<std::int64_t> wholeNumber(double d) {
    // 2^63 is exactly representable; anything at or beyond it would overflow the conversion.
    if (!std::isfinite(d) || d != std::trunc(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(d);
}

// A static inside a function is made on first use, so the slot is ready even for code that runs
// during static initialization.
std::unique_ptr<Preferences>& standardSlot() {
    static std::unique_ptr<Preferences> slot;
    return slot;
}

// The length is passed along because a string_view need not end in a null character.
QString qKey(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

}  // namespace

// Strict, unlike the number reads: a stored integer or bool is not turned into text.
std::optional<std::string> Preferences::string(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&*v)) return *s;
    return std::nullopt;
}

// The order of tests follows the stored type: a bool gives 1 or 0, a double counts only when
// whole, text must parse completely, and a list gives nothing.
std::optional<std::int64_t> Preferences::integer(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    return std::visit(
        [](const auto& x) -> std::optional<std::int64_t> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::int64_t>) return x;
            else if constexpr (std::is_same_v<T, bool>) return x ? 1 : 0;
            else if constexpr (std::is_same_v<T, double>) return wholeNumber(x);
            else if constexpr (std::is_same_v<T, std::string>) return parseInteger(x);
            else return std::nullopt;
        },
        *v);
}

std::optional<double> Preferences::number(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    return std::visit(
        [](const auto& x) -> std::optional<double> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, double>) return x;
            else if constexpr (std::is_same_v<T, std::int64_t>) return static_cast<double>(x);
            else if constexpr (std::is_same_v<T, bool>) return x ? 1.0 : 0.0;
            else if constexpr (std::is_same_v<T, std::string>) return parseNumber(x);
            else return std::nullopt;
        },
        *v);
}

// Any stored number other than zero is true, but text must be one of six exact words. The integer
// 2 reads as true, while the text "2" or "True" reads as absent.
std::optional<bool> Preferences::boolean(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    return std::visit(
        [](const auto& x) -> std::optional<bool> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>) return x;
            else if constexpr (std::is_same_v<T, std::int64_t>) return x != 0;
            else if constexpr (std::is_same_v<T, double>) return x != 0.0;
            else if constexpr (std::is_same_v<T, std::string>) {
                if (x == "true" || x == "YES" || x == "1") return true;
                if (x == "false" || x == "NO" || x == "0") return false;
                return std::nullopt;
            } else return std::nullopt;
        },
        *v);
}

std::optional<std::vector<std::string>> Preferences::stringList(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto* list = std::get_if<std::vector<std::string>>(&*v)) return *list;
    return std::nullopt;
}

// Creates the settings store only when nothing was set before, so a replacement made early enough
// keeps the user's file from being opened here.
Preferences& Preferences::standard() {
    auto& slot = standardSlot();
    if (!slot) slot = std::make_unique<SettingsPreferences>();
    return *slot;
}

// The previous instance is destroyed at once, which leaves references to it dangling. A null
// pointer makes the next standard() call create the default store.
void Preferences::setStandard(std::unique_ptr<Preferences> preferences) { standardSlot() = std::move(preferences); }

// MARK: in memory

std::optional<PreferenceValue> MemoryPreferences::value(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

// Overwrites an existing value, and logs the key even if the value stays the same.
void MemoryPreferences::set(std::string_view key, PreferenceValue value) {
    values_.insert_or_assign(std::string(key), std::move(value));
    writes_.emplace_back(key);
}

void MemoryPreferences::remove(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    // Logged even when the key was not there.
    writes_.emplace_back(key);
}

// MARK: QSettings

SettingsPreferences::SettingsPreferences()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tolvane"),
                                            QStringLiteral("Tolvane"))) {}

SettingsPreferences::SettingsPreferences(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

// Defined here because the header only declares QSettings, and unique_ptr needs the full type to
// delete it.
SettingsPreferences::~SettingsPreferences() = default;

// The INI format keeps no types: every scalar comes back as text, which the typed reads convert.
// Lists are written with a marker entry so that one- and zero-element lists survive the trip.
namespace {
// Appended to a key, this names a second entry that holds true when the key's value is a list.
constexpr auto listSuffix = "\x1flist";
}

std::optional<PreferenceValue> SettingsPreferences::value(std::string_view key) const {
    const QString k = qKey(key);
    const QVariant v = settings_->value(k);
    if (!v.isValid()) return std::nullopt;
    // The marker is looked at before the type, because a list with the single element "a" can come
    // back as the plain text "a".
    if (settings_->value(k + QLatin1String(listSuffix)).toBool()) {
        std::vector<std::string> out;
        for (const QString& s : v.toStringList()) out.push_back(s.toStdString());
        return out;
    }
    // Values that still carry a type are mapped to the matching alternative. Other types are
    // passed on as text if Qt can convert them.
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: return static_cast<std::int64_t>(v.toLongLong());
    case QMetaType::Double: return v.toDouble();
    case QMetaType::QStringList: {
        std::vector<std::string> out;
        for (const QString& s : v.toStringList()) out.push_back(s.toStdString());
        return out;
    }
    default:
        if (v.canConvert<QString>()) return v.toString().toStdString();
        return std::nullopt;
    }
}

void SettingsPreferences::set(std::string_view key, PreferenceValue value) {
    const QString k = qKey(key);
    // Removed first whatever the new type is. Otherwise text stored over an old list would be read
    // back as a list.
    settings_->remove(k + QLatin1String(listSuffix));
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>) {
                settings_->setValue(k, QString::fromStdString(x));
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                QStringList list;
                for (const auto& s : x) list.push_back(QString::fromStdString(s));
                settings_->setValue(k, list);
                settings_->setValue(k + QLatin1String(listSuffix), true);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                // The cast picks the type that QVariant stores as LongLong, which value() maps
                // back to an integer.
                settings_->setValue(k, static_cast<qlonglong>(x));
            } else {
                // Only bool and double get this far, and QVariant takes both directly.
                settings_->setValue(k, x);
            }
        },
        value);
}

void SettingsPreferences::remove(std::string_view key) {
    const QString k = qKey(key);
    settings_->remove(k);
    // The marker goes too, so that it cannot affect a value stored later under the same key.
    settings_->remove(k + QLatin1String(listSuffix));
}

void SettingsPreferences::sync() { settings_->sync(); }

}  // namespace tolvane
