/*
 * Checks how the theme selection is worked out at start-up, changed, stored and turned into a
 * platform look. Start-up reads preferences and environment without writing; later operations
 * update the state, write preferences unless preview mode is on, and apply the result, which
 * raises the revision by one. A selection is a fixed theme or "sync", which takes one of a light
 * and dark pair by the system's side. The window test works on the shared state and has to put it
 * back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Platform/Preferences.h"

namespace tolvane {

namespace {

struct Start {
    MemoryPreferences defaults;
    Environment env;

    Start& stored(std::string key, std::string value) {
        defaults.set(key, std::move(value));
        return *this;
    }
    Start& var(std::string name, std::string value) {
        env[std::move(name)] = std::move(value);
        return *this;
    }
};

// Records the arguments of each emission of a signal.
template <typename Signal>
struct Emissions {
    std::vector<int> values;
    Emissions(ThemeState* state, Signal signal) {
        // Folds the arguments onto 0, so a signal without arguments records 0 and one that passes
        // 2 records 2; arguments have to be numeric. The lambda holds this, so the object must
        // stay where it was built for as long as the state can emit.
        QObject::connect(state, signal, [this](auto... args) { values.push_back((0 + ... + args)); });
    }
    int count() const { return static_cast<int>(values.size()); }
};

}  // namespace

// The theme comes from TOLVANE_THEME, then the stored theme, then a guess from the stored
// appearance, then the dark default. An unknown name ends the search instead of passing on to the
// next source: "bogus" over a stored "midnight" gives tolvane-dark. Names are case-sensitive, so
// "Midnight" is unknown too.
TEST(ThemeState, StartUpRules) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> stored;
        std::vector<std::pair<std::string, std::string>> env;
        const char* selection;
        const char* lightID;
        const char* darkID;
    };
    // In preview mode the stored values count for nothing: a stored "grove" with
    // TOLVANE_APPEARANCE light starts as tolvane-light, and the stored solar-light does not enter
    // the pair. Outside it, a pair entry of the wrong side falls back to that side's default, as
    // with "midnight" stored for light.
    const std::vector<Case> cases = {
        {"fresh", {}, {}, "tolvane-dark", "tolvane-light", "tolvane-dark"},
        {"appearance system guesses sync", {{"appearance", "system"}}, {}, "sync", "tolvane-light", "tolvane-dark"},
        {"appearance light guesses the light default",
         {{"appearance", "light"}},
         {},
         "tolvane-light",
         "tolvane-light",
         "tolvane-dark"},
        {"stored theme beats the guess",
         {{"theme", "midnight"}, {"appearance", "light"}},
         {},
         "midnight",
         "tolvane-light",
         "tolvane-dark"},
        {"environment beats the stored theme",
         {{"theme", "midnight"}},
         {{"TOLVANE_THEME", "grove"}},
         "grove",
         "tolvane-light",
         "tolvane-dark"},
        {"unknown environment theme",
         {{"theme", "midnight"}},
         {{"TOLVANE_THEME", "bogus"}},
         "tolvane-dark",
         "tolvane-light",
         "tolvane-dark"},
        {"unknown stored theme", {{"theme", "Midnight"}}, {}, "tolvane-dark", "tolvane-light", "tolvane-dark"},
        {"pair of the wrong sides",
         {{"lightTheme", "midnight"}, {"darkTheme", "solar-light"}},
         {},
         "tolvane-dark",
         "tolvane-light",
         "tolvane-dark"},
        {"valid pair",
         {{"lightTheme", "solar-light"}, {"darkTheme", "velvet"}},
         {},
         "tolvane-dark",
         "solar-light",
         "velvet"},
        {"preview, light appearance",
         {{"theme", "grove"}, {"lightTheme", "solar-light"}},
         {{"TOLVANE_PREVIEW", "1"}, {"TOLVANE_APPEARANCE", "light"}},
         "tolvane-light",
         "tolvane-light",
         "tolvane-dark"},
        {"preview, system appearance",
         {{"theme", "grove"}},
         {{"TOLVANE_PREVIEW", "1"}, {"TOLVANE_APPEARANCE", "system"}},
         "tolvane-dark",
         "tolvane-light",
         "tolvane-dark"},
        {"preview, no appearance",
         {{"appearance", "light"}},
         {{"TOLVANE_PREVIEW", "1"}},
         "tolvane-dark",
         "tolvane-light",
         "tolvane-dark"},
        {"preview with a theme",
         {},
         {{"TOLVANE_PREVIEW", "1"}, {"TOLVANE_THEME", "sync"}},
         "sync",
         "tolvane-light",
         "tolvane-dark"},
        {"preview must be exactly 1",
         {{"theme", "grove"}},
         {{"TOLVANE_PREVIEW", "true"}},
         "grove",
         "tolvane-light",
         "tolvane-dark"},
    };
    for (const Case& c : cases) {
        Start s;
        for (const auto& [k, v] : c.stored) s.stored(k, v);
        for (const auto& [k, v] : c.env) s.var(k, v);
        // Counted after seeding, because stored() goes through the same defaults object; the
        // comparison then covers just what the constructor does.
        const std::size_t before = s.defaults.writes().size();
        ThemeState state(s.defaults, s.env);
        EXPECT_EQ(state.selection(), c.selection) << c.what;
        EXPECT_EQ(state.lightID(), c.lightID) << c.what;
        EXPECT_EQ(state.darkID(), c.darkID) << c.what;
        EXPECT_EQ(state.revision(), 0) << c.what;
        EXPECT_EQ(s.defaults.writes().size(), before) << c.what << ": start-up writes nothing";
    }
}

// An accepted choose() stores the theme, applies it and, if the selection differs, signals. The
// revision therefore counts applies, not changes, and ends at 3 here with two signals.
TEST(ThemeState, ChooseAndPersist) {
    Start s;
    ThemeState state(s.defaults, s.env);
    Emissions selectionSpy(&state, &ThemeState::selectionChanged);

    state.choose("velvet");
    EXPECT_EQ(state.selection(), "velvet");
    EXPECT_EQ(s.defaults.string("theme"), "velvet");
    EXPECT_EQ(state.revision(), 1);

    state.choose("sync");
    EXPECT_EQ(s.defaults.string("theme"), "sync");
    // Choosing sync also stores the appearance as system. Otherwise a stored light or dark would
    // still fix the look while sync is selected.
    EXPECT_EQ(s.defaults.string("appearance"), "system");
    EXPECT_EQ(state.revision(), 2);
    EXPECT_EQ(selectionSpy.count(), 2);

    // Unknown ids change nothing and apply nothing.
    const std::size_t writes = s.defaults.writes().size();
    state.choose("Velvet");
    state.choose("");
    EXPECT_EQ(state.selection(), "sync");
    EXPECT_EQ(state.revision(), 2);
    EXPECT_EQ(s.defaults.writes().size(), writes);

    // Choosing the current theme again still persists and applies, but notifies no change.
    state.choose("sync");
    EXPECT_EQ(state.revision(), 3);
    EXPECT_EQ(selectionSpy.count(), 2);

    // A new state reads back what was written.
    ThemeState again(s.defaults, s.env);
    EXPECT_EQ(again.selection(), "sync");
}

TEST(ThemeState, SetPairChecksTheSide) {
    Start s;
    ThemeState state(s.defaults, s.env);
    Emissions lightSpy(&state, &ThemeState::lightIDChanged);

    // The flag names the side, true for dark. solar-light is a light theme, so it is refused
    // there, and a refusal leaves pair, revision and preferences untouched.
    state.setPair("solar-light", true);
    state.setPair("nope", false);
    EXPECT_EQ(state.darkID(), "tolvane-dark");
    EXPECT_EQ(state.lightID(), "tolvane-light");
    EXPECT_EQ(state.revision(), 0);
    EXPECT_TRUE(s.defaults.writes().empty());

    // Applied even though the fixed selection does not use the pair.
    state.setPair("solar-light", false);
    EXPECT_EQ(state.lightID(), "solar-light");
    EXPECT_EQ(s.defaults.string("lightTheme"), "solar-light");
    EXPECT_EQ(state.revision(), 1);
    EXPECT_EQ(lightSpy.count(), 1);

    state.setPair("grove", true);
    EXPECT_EQ(s.defaults.string("darkTheme"), "grove");
}

TEST(ThemeState, ResolvedFollowsTheSelectionOrThePair) {
    Start s;
    s.stored("theme", "sync").stored("lightTheme", "solar-light");
    ThemeState state(s.defaults, s.env);
    // With sync the flag picks from the pair: the stored solar-light or, with no dark theme
    // stored, the default tolvane-dark. A fixed theme ignores the flag.
    EXPECT_EQ(state.resolved(false).id, "solar-light");
    EXPECT_EQ(state.resolved(true).id, "tolvane-dark");

    state.choose("velvet");
    EXPECT_EQ(state.resolved(false).id, "velvet");
    EXPECT_EQ(state.resolved(true).id, "velvet");
}

TEST(ThemeState, FollowAppearance) {
    Start s;
    s.stored("lightTheme", "solar-light").stored("darkTheme", "fjord");
    ThemeState state(s.defaults, s.env);

    // Light and dark select the theme on that side of the pair, not the built-in default, and
    // system selects sync. The three calls apply once each, hence revision 3.
    state.followAppearance(Appearance::light);
    EXPECT_EQ(state.selection(), "solar-light");
    EXPECT_EQ(s.defaults.string("theme"), "solar-light");

    state.followAppearance(Appearance::dark);
    EXPECT_EQ(state.selection(), "fjord");

    state.followAppearance(Appearance::system);
    EXPECT_EQ(state.selection(), "sync");
    EXPECT_EQ(s.defaults.string("theme"), "sync");
    EXPECT_EQ(state.revision(), 3);
}

TEST(ThemeState, PreviewModeWritesNothing) {
    Start s;
    s.var("TOLVANE_PREVIEW", "1");
    ThemeState state(s.defaults, s.env);
    // Over the five calls the selection goes grove, sync, sync, solar-light, tolvane-dark: setPair
    // leaves it alone, the light step picks up the pair just set, and the dark step finds that
    // side's default still in place.
    state.choose("grove");
    state.choose("sync");
    state.setPair("solar-light", false);
    state.followAppearance(Appearance::light);
    setCurrentAppearance(Appearance::dark, state);
    EXPECT_TRUE(s.defaults.writes().empty());
    // The operations still take effect in memory.
    EXPECT_EQ(state.lightID(), "solar-light");
    EXPECT_EQ(state.selection(), "tolvane-dark");
    EXPECT_EQ(state.revision(), 5);
}

// nsAppearance() gives the look the selection asks for, without contrast, and nullopt leaves it to
// the system. appAppearance() is what apply() put in force, with contrast added. High contrast
// needs a definite look, so when following the system the applied value becomes highContrastAqua
// while ns stays nullopt.
TEST(ThemeState, NsAppearanceAndApply) {
    using enum PlatformAppearance;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> stored;
        std::vector<std::pair<std::string, std::string>> env;
        std::optional<PlatformAppearance> ns;
        std::optional<PlatformAppearance> applied;
    };
    const std::vector<Case> cases = {
        {"fresh", {}, {}, darkAqua, darkAqua},
        {"light theme", {{"theme", "solar-light"}}, {}, aqua, aqua},
        {"sync follows the system", {{"theme", "sync"}, {"appearance", "system"}}, {}, std::nullopt, std::nullopt},
        {"sync with stored light", {{"theme", "sync"}, {"appearance", "light"}}, {}, aqua, aqua},
        {"sync with nothing stored", {{"theme", "sync"}}, {}, darkAqua, darkAqua},
        {"environment appearance wins",
         {{"theme", "sync"}, {"appearance", "dark"}},
         {{"TOLVANE_APPEARANCE", "system"}},
         std::nullopt,
         std::nullopt},
        {"high contrast, dark theme",
         {{"theme", "velvet"}},
         {{"TOLVANE_PREVIEW_CONTRAST", "high"}},
         darkAqua,
         highContrastDarkAqua},
        {"high contrast, light theme",
         {{"theme", "tolvane-light"}},
         {{"TOLVANE_PREVIEW_CONTRAST", "high"}},
         aqua,
         highContrastAqua},
        {"high contrast, following the system",
         {{"theme", "sync"}, {"appearance", "system"}},
         {{"TOLVANE_PREVIEW_CONTRAST", "high"}},
         std::nullopt,
         highContrastAqua},
        {"only lower-case high", {{"theme", "velvet"}}, {{"TOLVANE_PREVIEW_CONTRAST", "High"}}, darkAqua, darkAqua},
    };
    for (const Case& c : cases) {
        Start s;
        for (const auto& [k, v] : c.stored) s.stored(k, v);
        for (const auto& [k, v] : c.env) s.var(k, v);
        ThemeState state(s.defaults, s.env);
        Emissions spy(&state, &ThemeState::revisionChanged);
        EXPECT_EQ(state.nsAppearance(), c.ns) << c.what;
        EXPECT_EQ(state.appAppearance(), std::nullopt) << c.what;
        state.apply();
        EXPECT_EQ(state.appAppearance(), c.applied) << c.what;
        // A second apply with nothing changed still raises the revision and signals. The count is
        // asserted before values[1] is read, which would otherwise be out of range.
        state.apply();
        EXPECT_EQ(state.revision(), 2) << c.what;
        ASSERT_EQ(spy.count(), 2) << c.what;
        EXPECT_EQ(spy.values[1], 2) << c.what;
    }
}

TEST(Appearance, RawValuesAndStoredPreference) {
    EXPECT_EQ(rawValue(Appearance::system), "system");
    EXPECT_EQ(appearanceFromRaw("dark"), Appearance::dark);
    EXPECT_EQ(appearanceFromRaw("Dark"), std::nullopt);

    struct Case {
        std::optional<std::string> env;
        std::optional<std::string> stored;
        Appearance expected;
    };
    // Unlike a theme name, an unknown appearance in the environment passes on to the stored one:
    // "bogus" over "light" gives light, and "bogus" in both gives the dark default.
    for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, Appearance::dark},
                                           {std::nullopt, "light", Appearance::light},
                                           {"system", "light", Appearance::system},
                                           {"bogus", "light", Appearance::light},
                                           {"bogus", "bogus", Appearance::dark}}) {
        MemoryPreferences defaults;
        Environment env;
        if (c.stored) defaults.set("appearance", *c.stored);
        if (c.env) env["TOLVANE_APPEARANCE"] = *c.env;
        EXPECT_EQ(storedAppearance(defaults, env), c.expected) << c.env.value_or("-") << "/" << c.stored.value_or("-");
    }
}

TEST(Appearance, SettingTheCurrentAppearancePersistsAndFollows) {
    Start s;
    ThemeState state(s.defaults, s.env);
    setCurrentAppearance(Appearance::light, state);
    EXPECT_EQ(s.defaults.string("appearance"), "light");
    EXPECT_EQ(s.defaults.string("theme"), "tolvane-light");
    EXPECT_EQ(currentAppearance(state), Appearance::light);
    EXPECT_EQ(state.nsAppearance(), PlatformAppearance::aqua);
}

// With sync and system applied there is no app-wide look, so side and contrast both come from the
// system. Once velvet is chosen the side is fixed to dark, even though the system says light, but
// contrast still follows the system.
TEST(DrawingAppearance, FollowsTheSystemOnlyWithoutAnAppliedLook) {
    using enum PlatformAppearance;
    Start s;
    s.stored("theme", "sync").stored("appearance", "system");
    ThemeState state(s.defaults, s.env);
    FixedSystemAppearance system(true, false);
    state.apply();
    EXPECT_EQ(drawingAppearance(state, system), darkAqua);
    system.set(false, true);
    EXPECT_EQ(drawingAppearance(state, system), highContrastAqua);

    state.choose("velvet");
    system.set(false, false);
    EXPECT_EQ(drawingAppearance(state, system), darkAqua);
    system.set(false, true);
    EXPECT_EQ(drawingAppearance(state, system), highContrastDarkAqua);
}

}  // namespace tolvane

namespace tolvane {

// A theme change reaches every open window, also one that set its own background when it was
// built: it takes the new canvas. Popups keep theirs.
TEST(ThemeStateWindows, ApplyGivesEveryOpenWindowTheNewCanvas) {
    // The state is shared by the whole process, so its selection and the application palette are
    // saved for tests that run after this one.
    ThemeState& shared = ThemeState::shared();
    const std::string before = shared.selection();
    const QPalette appBefore = QApplication::palette();
    shared.choose(ThemeState::defaultDarkID);
    const QColor darkCanvas = tokenColor(P::TokenName::canvas);
    QWidget window;
    QPalette own = window.palette();
    // A role set on the widget itself wins over the application palette, so a new application
    // palette alone would leave this window dark. The colour has to be replaced on the window.
    own.setColor(QPalette::Window, darkCanvas);
    window.setPalette(own);
    window.setAutoFillBackground(true);
    window.resize(80, 60);
    window.show();
    QWidget popup(nullptr, Qt::Popup);
    QPalette popupOwn = popup.palette();
    popupOwn.setColor(QPalette::Window, Qt::magenta);
    popup.setPalette(popupOwn);

    shared.choose(ThemeState::defaultLightID);
    const QColor lightCanvas = tokenColor(P::TokenName::canvas);
    ASSERT_NE(lightCanvas, darkCanvas);
    EXPECT_EQ(window.palette().color(QPalette::Window), lightCanvas);
    // A palette keeps colours per group, and a window without focus draws from Inactive, so that
    // group needs the new canvas as well.
    EXPECT_EQ(window.palette().color(QPalette::Inactive, QPalette::Window), lightCanvas);
    EXPECT_EQ(window.grab().toImage().pixelColor(40, 30), lightCanvas);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), lightCanvas);
    EXPECT_EQ(popup.palette().color(QPalette::Window), QColor(Qt::magenta));

    // The palette is restored second, because choose() sets the application palette itself and
    // would overwrite it.
    shared.choose(before);
    QApplication::setPalette(appBefore);
}

}  // namespace tolvane
