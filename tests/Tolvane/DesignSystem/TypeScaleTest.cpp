/*
 * Checks that a zoom step becomes a bounded factor and that this factor scales the text styles.
 * The Zoom tests run ZoomState over an in-memory preference store: the constructor reads the
 * starting step from the store or the environment, and set() clamps, stores and signals. The TType
 * tests bypass ZoomState and pass a factor straight to textStyle, font and richText, so a fault in
 * preference handling does not show up as a wrong font. Each test builds its own store and
 * objects, so the tests do not depend on their order.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>

#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Platform/Preferences.h"

namespace tolvane {

TEST(Zoom, FactorAndPercentagePerStepWithClamping) {
    struct Case {
        int step;
        double z;
        const char* percentage;
    };
    MemoryPreferences defaults;
    ZoomState zoom(defaults, {});
    for (const Case& c : std::vector<Case>{{-2, 0.8, "80%"},
                                           {-1, 0.9, "90%"},
                                           {0, 1.0, "100%"},
                                           {1, 1.1, "110%"},
                                           {2, 1.2, "120%"},
                                           {3, 1.3, "130%"},
                                           {4, 1.4, "140%"}}) {
        // The factor is 1 plus a tenth per step, so step 3 gives 1.3. The comparison allows a few
        // units in the last place, which leaves room for rounding in that sum.
        EXPECT_DOUBLE_EQ(zoomFactor(c.step), c.z) << c.step;
        zoom.set(c.step);
        // The text has to be rounded to a whole number: in doubles 1.1 * 100 comes out slightly
        // above 110.
        EXPECT_EQ(zoom.percentage(), c.percentage) << c.step;
    }
    // zoomFactor clamps by itself, without relying on ZoomState having done so: -3 counts as -2
    // and 5 as 4.
    EXPECT_DOUBLE_EQ(zoomFactor(-3), 0.8);
    EXPECT_DOUBLE_EQ(zoomFactor(5), 1.4);
    // The extremes demand that the clamp comes first. Adding 10 to the largest int, for example,
    // would overflow before any later clamp could help.
    EXPECT_DOUBLE_EQ(zoomFactor(std::numeric_limits<int>::min()), 0.8);
    EXPECT_DOUBLE_EQ(zoomFactor(std::numeric_limits<int>::max()), 1.4);
}

TEST(Zoom, SetClampsPersistsAndNotifiesOnlyOnChange) {
    // ZoomState writes to this store on later calls to set(), so the store is declared first and
    // outlives it.
    MemoryPreferences defaults;
    ZoomState zoom(defaults, {});
    std::vector<int> notified;
    // With no receiver object the handler runs directly inside set(), so the list can be read
    // without an event loop.
    QObject::connect(&zoom, &ZoomState::levelChanged, [&](int level) { notified.push_back(level); });

    // The clamped 4 is what gets stored, not the requested 7, so the store stays within -2 to 4.
    zoom.set(7);
    EXPECT_EQ(zoom.level(), 4);
    EXPECT_EQ(defaults.integer("appZoomLevel"), 4);
    zoom.set(-9);
    EXPECT_EQ(zoom.level(), -2);
    EXPECT_EQ(defaults.integer("appZoomLevel"), -2);

    // At level -2, set(-2) is plainly no change and set(-5) becomes one once clamped. The
    // comparison with the current level must therefore follow the clamp, or the second call would
    // write and signal again.
    const std::size_t writes = defaults.writes().size();
    zoom.set(-2);
    zoom.set(-5);
    EXPECT_EQ(defaults.writes().size(), writes);
    EXPECT_EQ(notified, (std::vector<int>{4, -2}));

    // A second object over the same store starts at -2, which shows that the level survives
    // through the preference alone.
    ZoomState again(defaults, {});
    EXPECT_EQ(again.level(), -2);
}

// Integers, numeric strings and doubles are accepted, and text that is no number falls back to 0.
// The value 1 << 40 has 32 zero low bits, so narrowing it to int before clamping would give 0
// instead of 4. A digit string too long for 64 bits counts as unreadable and gives 0, not the
// upper limit.
TEST(Zoom, StoredStepIsClampedAndLenient) {
    struct Case {
        PreferenceValue stored;
        int level;
    };
    for (const Case& c : std::vector<Case>{{std::int64_t{-5}, -2},
                                           {std::int64_t{3}, 3},
                                           {std::int64_t{1} << 40, 4},
                                           {std::string("2"), 2},
                                           {std::string("two"), 0},
                                           {std::string("99999999999999999999999"), 0},
                                           {2.0, 2}}) {
        MemoryPreferences defaults;
        // Stored before ZoomState is built, because the constructor is where the level is read.
        defaults.set("appZoomLevel", c.stored);
        EXPECT_EQ(ZoomState(defaults, {}).level(), c.level) << c.level;
    }
}

// Parsing is stricter here than plain number reading: one sign is allowed, but a space, a decimal
// point or a second sign gives 0. A readable 9 is clamped to 4, while twenty nines overflow and
// give 0.
TEST(Zoom, PreviewStartsFromTheEnvironmentAndWritesNothing) {
    struct Case {
        std::optional<std::string> value;
        int level;
    };
    for (const Case& c : std::vector<Case>{{"+3", 3},
                                           {"3", 3},
                                           {"-1", -1},
                                           {"-2", -2},
                                           {"9", 4},
                                           {"-9", -2},
                                           {"x", 0},
                                           {"", 0},
                                           {"+", 0},
                                           {" 3", 0},
                                           {"3.0", 0},
                                           {"+-3", 0},
                                           {"99999999999999999999", 0},
                                           {"-99999999999999999999", 0},
                                           {std::nullopt, 0}}) {
        MemoryPreferences defaults;
        // No case expects 2, so a preview that read the stored level instead of the environment
        // would fail each row.
        defaults.set("appZoomLevel", std::int64_t{2});
        Environment env{{"TOLVANE_PREVIEW", "1"}};
        if (c.value) env["TOLVANE_PREVIEW_ZOOM"] = *c.value;
        ZoomState zoom(defaults, env);
        EXPECT_EQ(zoom.level(), c.level) << c.value.value_or("(unset)");
        // Counted after construction, so the seeding write above does not matter.
        const std::size_t writes = defaults.writes().size();
        // Picks a level other than the current one. Setting the same level writes nothing even
        // outside a preview, and would prove nothing here.
        zoom.set(c.level == 1 ? 2 : 1);
        EXPECT_EQ(defaults.writes().size(), writes);
    }
}

// Size, tracking and line spacing are multiplied by z: body goes from 13 to 13 * 1.4 = 18.2 and
// micro tracking from 0.6 to 0.84. Case and digit style do not depend on z.
TEST(TType, ScaleAtStepsZeroFourAndMinusTwo) {
    struct Case {
        TType style;
        double z;
        double size, tracking, lineSpacing;
        bool upper;
    };
    for (const Case& c : std::vector<Case>{
             {TType::body, 1.0, 13, 0, 1, false},
             {TType::micro, 1.0, 10, 0.6, 0, true},
             {TType::title, 1.0, 15, -0.2, 1, false},
             {TType::mono, 1.0, 12, 0, 0, false},
             {TType::display, 1.4, 28, -0.56, 0, false},
             {TType::body, 1.4, 18.2, 0, 1.4, false},
             {TType::micro, 1.4, 14, 0.84, 0, true},
             {TType::micro, 0.8, 8, 0.48, 0, true},
             {TType::caption, 0.8, 8.8, 0, 0, false},
         }) {
        const TextStyle s = textStyle(c.style, c.z);
        SCOPED_TRACE(std::string(rawValue(c.style)) + " at " + std::to_string(c.z));
        // Products such as 13 * 1.4 need not equal the decimal literal bit for bit, hence the
        // small tolerance.
        EXPECT_NEAR(s.size, c.size, 1e-9);
        EXPECT_NEAR(s.tracking, c.tracking, 1e-9);
        EXPECT_NEAR(s.lineSpacing, c.lineSpacing, 1e-9);
        EXPECT_EQ(s.upperCase, c.upper);
        EXPECT_TRUE(s.monospacedDigits);
        EXPECT_EQ(s.font.capitalization(), c.upper ? QFont::AllUppercase : QFont::MixedCase);
        EXPECT_NEAR(s.font.letterSpacing(), c.tracking, 1.0 / 64);  // QFont keeps 1/64 px
    }
    // Line spacing is one point times z for the 18/20-point line heights, nothing elsewhere.
    for (TType style : allTTypes) {
        const bool spaced = style == TType::title || style == TType::search || style == TType::heading ||
                            style == TType::body || style == TType::bodyMedium;
        EXPECT_DOUBLE_EQ(textStyle(style, 1.2).lineSpacing, spaced ? 1.2 : 0.0) << rawValue(style);
    }
}

TEST(TType, AStyleResetsACaseSetFurtherOut) {
    QFont container;
    container.setCapitalization(QFont::AllUppercase);
    // resolve() fills in only the attributes a font has not set itself. Body must therefore set
    // MixedCase explicitly; left at its default, it would take the container's capitals.
    EXPECT_EQ(textStyle(TType::body, 1.0).font.resolve(container).capitalization(), QFont::MixedCase);
    EXPECT_EQ(textStyle(TType::micro, 1.0).font.resolve(QFont()).capitalization(), QFont::AllUppercase);
}

TEST(TType, FontsCarrySizeWeightAndDesign) {
    // Metrics are in pixels but the font holds points, so the screen's dpi converts between them.
    // At 96 dpi, body at 1.3 is 16.9 px, or 12.675 pt. Without a screen, 96 is assumed.
    const double dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchY() : 96;
    for (TType style : allTTypes) {
        const TTypeMetrics& m = metrics(style);
        const QFont f = font(style, 1.3);
        EXPECT_NEAR(f.pointSizeF() * dpi / 72.0, m.size * 1.3, 1e-6) << rawValue(style);
        EXPECT_EQ(f.weight(), m.weight) << rawValue(style);
    }
    // The loop only compares font() with metrics(), so a wrong table entry would agree with
    // itself. These literals pin a few entries down.
    EXPECT_EQ(metrics(TType::display).weight, QFont::DemiBold);
    EXPECT_EQ(metrics(TType::bodyMedium).weight, QFont::Medium);
    EXPECT_EQ(metrics(TType::caption).weight, QFont::Normal);
    EXPECT_TRUE(metrics(TType::monoCaption).monospaced);
    EXPECT_FALSE(metrics(TType::body).monospaced);
}

TEST(TType, RawValuesInGalleryOrder) {
    // The loop below is bounded by allTTypes, not by this array, so a new style needs its name
    // added here at the same position.
    const char* names[] = {"display", "title",   "search",        "heading", "body", "bodyMedium",
                           "small",   "caption", "captionMedium", "micro",   "mono", "monoCaption"};
    for (std::size_t i = 0; i < allTTypes.size(); ++i) {
        EXPECT_EQ(rawValue(allTTypes[i]), names[i]);
        EXPECT_EQ(ttypeFromRaw(names[i]), allTTypes[i]);
    }
    // The lookup is case-sensitive and reports an unknown or empty name as nullopt instead of
    // choosing a default style.
    EXPECT_EQ(ttypeFromRaw("Body"), std::nullopt);
    EXPECT_EQ(ttypeFromRaw(""), std::nullopt);
}

TEST(TType, RichTextChangesOnlyInlineCode) {
    QTextDocument doc;
    doc.setMarkdown(QStringLiteral("Plain **bold** and *italic* then `code` end."));
    const std::unique_ptr<QTextDocument> rich = richText(doc, 1.4);
    const QFont mono = font(TType::mono, 1.4);

    int codeRuns = 0;
    for (QTextBlock block = rich->begin(); block.isValid(); block = block.next()) {
        // Qt splits a block into fragments where the character format changes, so each styled word
        // arrives alone and can be matched by its whole text.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString text = fragment.text();
            if (text == QLatin1String("code")) {
                ++codeRuns;
                EXPECT_EQ(format.font().family(), mono.family());
                EXPECT_NEAR(format.font().pointSizeF(), mono.pointSizeF(), 1e-6);
            } else if (text == QLatin1String("bold")) {
                EXPECT_GE(format.fontWeight(), QFont::Bold);
                // No point size of its own means the run still takes its size from the surrounding
                // font.
                EXPECT_FALSE(format.hasProperty(QTextFormat::FontPointSize));
            } else if (text == QLatin1String("italic")) {
                EXPECT_TRUE(format.fontItalic());
                EXPECT_FALSE(format.hasProperty(QTextFormat::FontPointSize));
            }
        }
    }
    // Without this count the test would also pass if no fragment matched "code" and its checks
    // were skipped.
    EXPECT_EQ(codeRuns, 1);
    // The original is left alone.
    EXPECT_EQ(doc.toMarkdown(), rich->toMarkdown());
}

}  // namespace tolvane
