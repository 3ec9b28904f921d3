/*
 * Settles the process's C locale and the LANG and LANGUAGE variables through a chain of attempts.
 * A LANG that is already set is tried as it stands; otherwise the system settings supply a
 * language and country, which go into the environment before setlocale reads it. If no usable
 * locale results, LANG is dropped so that the remaining variables decide, and two fixed names come
 * last. String helpers turn language tags into names such as de_DE and join them into the
 * colon-separated LANGUAGE value. The steps communicate through the environment and the C
 * library's locale, so their order matters.
 */
#include "os/Locale.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "os/Log.h"

namespace quorrel::locale {

namespace {

// These limits count the terminating NUL, so a system name may have at most 127 characters and a
// preferred tag at most 254.
constexpr std::size_t kSystemNameSize = 128;
constexpr std::size_t kLanguageListSize = 1024;
constexpr std::size_t kLanguageTagSize = 255;

void info(std::string_view text, std::string_view value) {
    log::emit(log::Scope::os_locale, log::Level::info, text, value);
}

void warn(std::string_view text) { log::emit(log::Scope::os_locale, log::Level::warning, text); }

void warnNoSpace(std::string_view text) {
    log::emit(log::Scope::os_locale, log::Level::warning, text, log::ErrorValue(Error::NoSpaceLeft));
}

// An empty LANG counts as unset, so the system settings are consulted for it as well.
bool langSet() {
    const char* lang = std::getenv("LANG");
    return lang && *lang;
}

// The empty name makes setlocale read LC_ALL, the LC_ variables and LANG. Null means that some
// category names a locale that cannot be loaded; the current locale then stays as it was.
const char* setlocaleFromEnv() { return std::setlocale(LC_ALL, ""); }

// Exact matches only: C.UTF-8 passes as a real locale, and so does the composite string glibc
// returns when categories differ.
bool isPlainC(const char* name) { return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0; }

// zh tags with a script map to the five-byte names gettext knows.
std::optional<std::string_view> chineseName(std::string_view tag) {
    // Needs both a script and a following subtag. "zh-Hant-HK" gives script "Hant" and region
    // "HK", hence zh_HK; "zh-Hant" has no second dash and is left to canonicalizeLocaleName.
    if (tag.size() < 3 || tag[2] != '-' || tag.substr(0, 2) != "zh") return std::nullopt;
    const std::size_t second = tag.find('-', 3);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view script = tag.substr(3, second - 3);
    std::string_view region = tag.substr(second + 1);
    region = region.substr(0, region.find('-'));
    if (script == "Hans") return region == "SG" ? "zh_SG" : "zh_CN";
    if (script == "Hant") {
        if (region == "MO") return "zh_MO";
        if (region == "HK") return "zh_HK";
        return "zh_TW";
    }
    return std::nullopt;
}

// Derives the name from the system settings and sets LANG and LANGUAGE.
void fromSystem(const SystemLocale& system) {
    if (!system.available()) {
        warn("NSLocale class not found. Locale may be incorrect.");
        return;
    }
    const auto language = system.languageCode();
    const auto country = system.countryCode();
    if (!language || !country) {
        warn("languageCode or countryCode not found. Locale may be incorrect.");
        return;
    }
    // Language "de" and country "DE" become "de_DE.UTF-8"; the encoding is fixed here, whatever
    // the settings named.
    std::string name = *language + "_" + *country + ".UTF-8";
    if (name.size() + 1 > kSystemNameSize) {
        warnNoSpace("error setting locale from system. err=");
        return;
    }
    info("detected system locale=", name);
    if (::setenv("LANG", name.c_str(), 1) != 0) {
        warn("error setting locale env var");
        return;
    }
    // LANGUAGE is written only after LANG succeeded. When no list can be built, an existing
    // LANGUAGE keeps its value.
    if (const auto list = languageList(system.preferredLanguages())) (void)::setenv("LANGUAGE", list->c_str(), 1);
}

}  // namespace

std::string canonicalizeLocaleName(std::string_view tag) {
    // Drops encoding and modifier first, so "de_DE.UTF-8" becomes "de_DE" and, having no dash, is
    // returned below without further change.
    tag = tag.substr(0, tag.find_first_of(".@"));
    if (const auto zh = chineseName(tag)) return std::string(*zh);
    const std::size_t dash = tag.find('-');
    if (dash == std::string_view::npos) return std::string(tag);
    std::string out(tag.substr(0, dash));
    std::string_view rest = tag.substr(dash + 1);
    std::string_view region;
    std::optional<std::string_view> script;
    while (!rest.empty()) {
        const std::size_t next = rest.find('-');
        const std::string_view sub = rest.substr(0, next);
        // Subtags are told apart by length: the first of four characters is the script, the first
        // of two or three the region. "sr-Cyrl-RS" gives "sr_RS" with the script dropped, and
        // "es-419" gives "es_419".
        if (sub.size() == 4 && !script) script = sub;
        else if ((sub.size() == 2 || sub.size() == 3) && region.empty()) region = sub;
        if (next == std::string_view::npos) break;
        rest.remove_prefix(next + 1);
    }
    // Reached for tags such as "zh-Hans", where the script alone has to select the region.
    if (out == "zh" && script && region.empty()) {
        if (*script == "Hant") return "zh_TW";
        if (*script == "Hans") return "zh_CN";
    }
    if (!region.empty()) {
        out += '_';
        // The cast to unsigned char is required because toupper is undefined for negative char
        // values.
        for (char c : region) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::optional<std::string> languageList(const std::vector<std::string>& preferred) {
    // Room is counted as in a fixed 1024-byte buffer: the list and its NUL must fit.
    std::string list;
    // Each append is preceded by a check that covers it, so the list cannot outgrow the limit and
    // this unsigned subtraction cannot wrap.
    auto roomFor = [&](std::size_t need) { return kLanguageListSize - list.size() >= need; };
    auto noSpace = [] {
        warnNoSpace("error getting preferred languages. err=");
        return std::nullopt;
    };
    for (const std::string& raw : preferred) {
        // Tags come in through a 255-byte buffer with its NUL.
        if (raw.size() >= kLanguageTagSize) {
            warn("failed to convert a preferred language to UTF-8");
            continue;
        }
        const std::string_view tag(raw.c_str());  // text before the first NUL
        if (!list.empty()) {
            // Running out of room discards the whole list instead of returning a shortened one.
            if (!roomFor(1)) return noSpace();
            list += ':';
        }
        if (const auto zh = chineseName(tag)) {
            // Five bytes for the name and one for a NUL.
            if (!roomFor(6)) return noSpace();
            list += *zh;
        } else {
            // The canonical name is no longer than the larger of the tag's length and 15, so this
            // bound holds before the name is built. A 5-byte tag still asks for 16 bytes.
            if (!roomFor(std::max<std::size_t>(tag.size(), 15) + 1)) return noSpace();
            list += canonicalizeLocaleName(tag);
        }
        if (!roomFor(6)) return noSpace();
        list += ".UTF-8";
    }
    if (list.empty()) return std::nullopt;
    if (!roomFor(1)) return noSpace();
    return list;
}

LocaleFile::LocaleFile(std::vector<std::string> paths) {
    for (const std::string& path : paths) {
        std::ifstream in(path);
        if (!in) continue;
        // The first file that opens is the only one used, even if it sets no LANG. In that case
        // the codes stay empty and fromSystem stops with its second warning.
        available_ = true;
        std::string line;
        std::string lang;
        std::string languages;
        while (std::getline(in, line)) {
            std::string_view l(line);
            while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
            // Accepts lines written for a shell, such as export LANG="de_DE.UTF-8". Blanks, a
            // carriage return and one pair of matching quotes are stripped from the value; if a
            // key occurs twice, the last line wins.
            if (l.starts_with("export ")) l.remove_prefix(7);
            const std::size_t eq = l.find('=');
            if (eq == std::string_view::npos || l.starts_with('#')) continue;
            std::string_view value = l.substr(eq + 1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.remove_suffix(1);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            const std::string_view key = l.substr(0, eq);
            if (key == "LANG") lang = value;
            if (key == "LANGUAGE") languages = value;
        }
        // LANG=ll_CC[.encoding][@modifier]
        const std::string_view name = std::string_view(lang).substr(0, lang.find_first_of(".@"));
        // "de_DE.UTF-8" was cut to "de_DE" above, so the underscore at 2 splits it into "de" and
        // "DE". Plain "de" sets the language only, which fromSystem does not accept without a
        // country.
        const std::size_t us = name.find('_');
        if (!name.empty() && name != "C" && name != "POSIX") {
            language_ = std::string(name.substr(0, us));
            if (us != std::string_view::npos && us + 1 < name.size()) country_ = std::string(name.substr(us + 1));
        }
        std::string_view rest(languages);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view item = rest.substr(0, colon);
            // Empty items, as in "de::en", are skipped so that they add no entry to the preferred
            // list.
            if (!item.empty()) preferred_.emplace_back(item);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
        break;
    }
}

void ensureLocale() { ensureLocale(LocaleFile()); }

void ensureLocale(const SystemLocale& system) {
    bool tryEnv = true;
    if (langSet()) {
        // When LANG was set beforehand, any locale that loads is accepted, plain C included; the
        // stricter check below applies to the other paths.
        if (const char* name = setlocaleFromEnv()) {
            info("setlocale from env result=", name);
            return;
        }
        tryEnv = false;  // straight to the first fallback
    } else {
        fromSystem(system);
    }

    if (tryEnv) {
        if (const char* name = setlocaleFromEnv()) {
            info("setlocale from env result=", name);
            // The bare C locale is not UTF-8: children and text handling
            // need one, so it only counts as a last resort.
            if (!isPlainC(name)) return;
        }
    }

    if (langSet()) {
        (void)::setenv("LANG", "", 1);
        (void)::unsetenv("LANG");
        // LANG is gone by now, whether it was inherited or came from fromSystem.
        // LC_CTYPE=de_DE.UTF-8 can still succeed here after an unusable LANG had made the whole
        // call fail.
        if (const char* name = setlocaleFromEnv()) {
            info("setlocale after unset lang result=", name);
            if (!isPlainC(name)) return;
        }
    }

    warn("setlocale failed with LANG and system default. Falling back to en_US.UTF-8");
    // Many systems (Debian images among them) have no en_US.UTF-8; C.UTF-8
    // still gives a UTF-8 locale.
    for (const char* fallback : {"en_US.UTF-8", "C.UTF-8"}) {
        // LANG is written only after the name has loaded, so the environment passed to children
        // names a locale that works. If both names fail, LANG stays unset or empty.
        if (const char* name = std::setlocale(LC_ALL, fallback)) {
            (void)::setenv("LANG", fallback, 1);
            info("setlocale default result=", name);
            return;
        }
    }
    warn("setlocale failed even with the fallback, uncertain results");
}

}  // namespace quorrel::locale
