/*
 * Checks how the process locale is chosen: LANG from the environment first, then the system's
 * language settings, then a UTF-8 fallback. ensureLocale changes the environment and the C locale
 * of the whole process, so a test clears the variables before setting its own. A fake system
 * supplies the settings and counts how often it is asked. Which locales are installed varies
 * between machines, so several tests check the first log lines and the final character set, not
 * the exact locale.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <fstream>

#include "os/Locale.h"
#include "support/core/LogCapture.h"

using namespace quorrel;
using quorrel::testsupport::LogCapture;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

// The counter is mutable because the interface's methods are const. Counting in all four makes
// reads == 0 proof that the system was not consulted.
struct FakeSystem final : locale::SystemLocale {
    bool present = true;
    std::optional<std::string> language = "de";
    std::optional<std::string> country = "DE";
    std::vector<std::string> preferred;
    mutable int reads = 0;

    bool available() const override {
        ++reads;
        return present;
    }
    std::optional<std::string> languageCode() const override {
        ++reads;
        return language;
    }
    std::optional<std::string> countryCode() const override {
        ++reads;
        return country;
    }
    std::vector<std::string> preferredLanguages() const override {
        ++reads;
        return preferred;
    }
};

// Only LANG (and what a test sets) may steer setlocale.
void clearLocaleEnv() {
    // LC_ALL and the LC_ variables take precedence over LANG in setlocale, so one left over from
    // the shell or an earlier test would decide the result.
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME",
                          "LANG", "LANGUAGE"})
        ::unsetenv(v);
}

// Keeps an unset variable distinct from one set to the empty string.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "<unset>";
}

// Asks the C library for the character set in effect, so it tests what setlocale did and not what
// LANG says.
bool utf8Now() { return std::string_view(nl_langinfo(CODESET)) == "UTF-8"; }

const std::string kInfo = "info(os_locale): ";
const std::string kWarn = "warning(os_locale): ";

}  // namespace

TEST(Locale, LangFromEnvironmentIsUsedAsIs) {
    clearLocaleEnv();
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("LANGUAGE", "keep", 1);
    FakeSystem system;
    LogCapture logs(log::destStderr);
    locale::ensureLocale(system);
    EXPECT_THAT(logs.stderrLines(), ElementsAre(kInfo + "setlocale from env result=C.UTF-8"));
    // A usable LANG ends the search: the system is not asked, and LANGUAGE keeps the value set
    // above.
    EXPECT_EQ(system.reads, 0);
    EXPECT_EQ(env("LANGUAGE"), "keep");
    EXPECT_TRUE(utf8Now());
}

TEST(Locale, SystemSettingsSetLangAndLanguage) {
    clearLocaleEnv();
    ::setenv("LANG", "", 1);  // empty counts as absent
    FakeSystem system;
    // The last tag has no region; traditional script alone maps to zh_TW.
    system.preferred = {"zh-Hant-HK", "zh-Hans-SG", "zh-Hant"};
    LogCapture logs(log::destStderr);
    locale::ensureLocale(system);
    const auto lines = logs.stderrLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], kInfo + "detected system locale=de_DE.UTF-8");
    EXPECT_EQ(env("LANGUAGE"), "zh_HK.UTF-8:zh_SG.UTF-8:zh_TW.UTF-8");
    // de_DE may be missing here: then LANG is dropped and a fallback takes over.
    EXPECT_TRUE(utf8Now());
}

TEST(Locale, UnknownLangEndsInAUtf8Fallback) {
    clearLocaleEnv();
    ::setenv("LANG", "xx_QQ.UTF-8", 1);
    FakeSystem system;
    LogCapture logs(log::destStderr);
    locale::ensureLocale(system);
    const auto lines = logs.stderrLines();
    // LANG is set, though to a locale that does not exist, so the system settings are still not
    // consulted.
    EXPECT_EQ(system.reads, 0);
    // With LANG removed, setlocale succeeds with "C". That is not UTF-8, which is why the search
    // goes on to the fallback.
    EXPECT_THAT(lines, Contains(kInfo + "setlocale after unset lang result=C"));
    EXPECT_THAT(lines, Contains(kWarn + "setlocale failed with LANG and system default. Falling back to en_US.UTF-8"));
    const std::string lang = env("LANG");
    // Either name is right, depending on whether en_US.UTF-8 is installed.
    EXPECT_TRUE(lang == "en_US.UTF-8" || lang == "C.UTF-8") << lang;
    EXPECT_THAT(lines.back(), ::testing::StartsWith(kInfo + "setlocale default result="));
    EXPECT_TRUE(utf8Now());
}

TEST(Locale, SystemSettingsProblemsAreLoggedAndFallenBackFrom) {
    // Three ways the settings can fail: not available, half missing, or too long for the buffer,
    // as with the language of 120 letters. In each case the warning must be the first line and the
    // process must still end up with UTF-8.
    const struct {
        bool present;
        std::optional<std::string> language, country;
        std::string warning;
    } cases[] = {
        {false, "de", "DE", "NSLocale class not found. Locale may be incorrect."},
        {true, "de", std::nullopt, "languageCode or countryCode not found. Locale may be incorrect."},
        {true, std::string(120, 'l'), "DE", "error setting locale from system. err=error.NoSpaceLeft"},
    };
    for (const auto& c : cases) {
        clearLocaleEnv();
        FakeSystem system;
        system.present = c.present;
        system.language = c.language;
        system.country = c.country;
        LogCapture logs(log::destStderr);
        locale::ensureLocale(system);
        const auto lines = logs.stderrLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], kWarn + c.warning);
        EXPECT_EQ(env("LANGUAGE"), "<unset>");
        EXPECT_TRUE(utf8Now());
    }
}

TEST(Locale, LanguageListMapping) {
    // An unknown region such as XYZ falls back to the script's default, zh_TW for Hant and zh_CN
    // for Hans. Regions are matched by case, so "sg" counts as unknown where "SG" gives zh_SG.
    // Results keep the order of the tags, duplicates included, and an empty list gives nullopt,
    // not an empty string.
    const struct {
        std::vector<std::string> tags;
        std::optional<std::string> want;
    } cases[] = {
        {{"zh-Hant-MO"}, "zh_MO.UTF-8"},
        {{"zh-Hant-TW", "zh-Hant-XYZ", "zh-Hans-CN"}, "zh_TW.UTF-8:zh_TW.UTF-8:zh_CN.UTF-8"},
        {{"zh-Hans-sg"}, "zh_CN.UTF-8"},
        {{"zh-Latn-HK"}, "zh_HK.UTF-8"},  // not mapped: canonicalised instead
        {{"en-US", "de_DE", "fr"}, "en_US.UTF-8:de_DE.UTF-8:fr.UTF-8"},
        {{}, std::nullopt},
    };
    LogCapture logs(log::destStderr);
    for (const auto& c : cases) EXPECT_EQ(locale::languageList(c.tags), c.want);
    EXPECT_EQ(logs.stderrText(), "");
}

TEST(Locale, LanguageListLimits) {
    LogCapture logs(log::destStderr);
    // A tag of 255 bytes is left out with a warning and the rest of the list survives; 254 bytes
    // is the longest that is accepted.
    EXPECT_EQ(locale::languageList({"en-US", std::string(255, 'x'), "fr"}), "en_US.UTF-8:fr.UTF-8");
    EXPECT_EQ(locale::languageList({std::string(254, 'a')}), std::string(254, 'a') + ".UTF-8");
    EXPECT_THAT(logs.stderrLines(), ElementsAre(kWarn + "failed to convert a preferred language to UTF-8"));

    logs.clear();
    // An entry is "de_DE.UTF-8" plus a separator, 12 bytes, so 100 of them need 1200. The whole
    // list is given up, not cut short at the limit.
    std::vector<std::string> many(100, "de_DE");  // 100 * 12 bytes > 1024
    EXPECT_EQ(locale::languageList(many), std::nullopt);
    EXPECT_THAT(logs.stderrLines(), ElementsAre(kWarn + "error getting preferred languages. err=error.NoSpaceLeft"));
}

TEST(Locale, TooLongLanguageListLeavesLanguageUnsetButLangSet) {
    clearLocaleEnv();
    FakeSystem system;
    system.language = "C";
    system.country = "XX";
    system.preferred = std::vector<std::string>(100, "de_DE");
    LogCapture logs(log::destStderr);
    locale::ensureLocale(system);
    EXPECT_EQ(env("LANGUAGE"), "<unset>");
    // The failed language list does not stop the LANG step, whose message must still appear among
    // the other lines.
    EXPECT_THAT(logs.stderrLines(), Contains(kInfo + "detected system locale=C_XX.UTF-8"));
}

TEST(Locale, LocaleFileIsRead) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/quorrel-locale-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/locale";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path) << "# comment\nLANG=\"pt_BR.UTF-8\"\nLANGUAGE=pt_BR:pt:en\n";
    // The first path does not exist, which shows that the search moves on to the next one.
    const locale::LocaleFile file({std::string(dir) + "/missing", path});
    EXPECT_TRUE(file.available());
    // The comment line is skipped and the quotes and ".UTF-8" are dropped, so pt_BR.UTF-8 splits
    // into pt and BR. LANGUAGE is split at its colons.
    EXPECT_EQ(file.languageCode(), "pt");
    EXPECT_EQ(file.countryCode(), "BR");
    EXPECT_THAT(file.preferredLanguages(), ElementsAre("pt_BR", "pt", "en"));
    EXPECT_FALSE(locale::LocaleFile({std::string(dir) + "/missing"}).available());
    ::unlink(path.c_str());
    ::rmdir(dir);
}
