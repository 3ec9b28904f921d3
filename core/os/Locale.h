#pragma once
// Process locale set-up at initialisation: the C library's locale for all
// categories, `LANG` naming it and `LANGUAGE` listing the user's preferred
// languages. Never fails; every problem is logged and the next fallback tried.
// Runs before the core starts threads: it changes process-wide state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel::locale {

// What the system settings say about the user's locale.
class SystemLocale {
public:
    virtual ~SystemLocale() = default;
    // False when the settings cannot be read at all.
    virtual bool available() const = 0;
    virtual std::optional<std::string> languageCode() const = 0;
    virtual std::optional<std::string> countryCode() const = 0;
    // Language tags such as "zh-Hant-TW" or POSIX names such as "de_DE", in
    // order of preference.
    virtual std::vector<std::string> preferredLanguages() const = 0;
};

// The system-wide locale file (/etc/default/locale, else /etc/locale.conf).
class LocaleFile final : public SystemLocale {
public:
    explicit LocaleFile(std::vector<std::string> paths = {"/etc/default/locale", "/etc/locale.conf"});
    bool available() const override { return available_; }
    std::optional<std::string> languageCode() const override { return language_; }
    std::optional<std::string> countryCode() const override { return country_; }
    std::vector<std::string> preferredLanguages() const override { return preferred_; }

private:
    bool available_ = false;
    std::optional<std::string> language_;
    std::optional<std::string> country_;
    std::vector<std::string> preferred_;
};

void ensureLocale();
void ensureLocale(const SystemLocale& system);

// The value for `LANGUAGE` built from preferred languages, or nothing when the
// list is empty or does not fit (the latter is logged).
std::optional<std::string> languageList(const std::vector<std::string>& preferred);

// A language tag as a POSIX locale name ("en-US" -> "en_US", "zh-Hant" -> "zh_TW").
std::string canonicalizeLocaleName(std::string_view tag);

}  // namespace quorrel::locale
