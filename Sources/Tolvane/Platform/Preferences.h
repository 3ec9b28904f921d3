#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class QSettings;
class QString;

namespace tolvane {

// One stored user default.
using PreferenceValue = std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>>;

// The user defaults: typed reads, writes and removal of keys. Reads are lenient the way the
// platform's user defaults are: an integer stored as a whole number or as decimal text reads
// back as that integer, a wrong or unreadable type reads as absent.
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<PreferenceValue> value(std::string_view key) const = 0;
    virtual void set(std::string_view key, PreferenceValue value) = 0;
    virtual void remove(std::string_view key) = 0;

    bool contains(std::string_view key) const { return value(key).has_value(); }
    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::vector<std::string>> stringList(std::string_view key) const;

    // The process's user defaults; a settings file of the user unless replaced.
    static Preferences& standard();
    // Replaces the process's user defaults (tests, the preview harness). Only before anything
    // that keeps a reference to them, such as the shared theme and zoom states, is created.
    static void setStandard(std::unique_ptr<Preferences> preferences);
};

// Volatile user defaults, for tests and previews.
class MemoryPreferences final : public Preferences {
public:
    std::optional<PreferenceValue> value(std::string_view key) const override;
    void set(std::string_view key, PreferenceValue value) override;
    void remove(std::string_view key) override;

    // Every set and remove so far, in order, as the key; tests use it to see that nothing was written.
    const std::vector<std::string>& writes() const { return writes_; }

private:
    std::map<std::string, PreferenceValue, std::less<>> values_;
    std::vector<std::string> writes_;
};

// User defaults in a QSettings store.
class SettingsPreferences final : public Preferences {
public:
    // The user's settings of the application ("Tolvane").
    SettingsPreferences();
    // An INI file at the given path.
    explicit SettingsPreferences(const QString& iniPath);
    ~SettingsPreferences() override;

    std::optional<PreferenceValue> value(std::string_view key) const override;
    void set(std::string_view key, PreferenceValue value) override;
    void remove(std::string_view key) override;

    void sync();

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace tolvane
