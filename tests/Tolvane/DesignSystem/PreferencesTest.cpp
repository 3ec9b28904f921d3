/*
 * Checks how stored preferences convert when they are read as another type, and that they survive
 * a trip through a settings file. The first test uses the in-memory store, which also logs the
 * keys written. The second writes with one SettingsPreferences object and reads with another on
 * the same path.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Tolvane/Platform/Preferences.h"

namespace tolvane {

TEST(Preferences, TypedReadsAreLenientOnlyWhereTheValueIsClear) {
    MemoryPreferences p;
    p.set("int", std::int64_t{-5});
    p.set("whole", 3.0);
    p.set("fraction", 2.5);
    p.set("huge", 1e300);
    p.set("text", std::string("12"));
    p.set("word", std::string("tolvane-dark"));
    p.set("yes", true);
    p.set("list", std::vector<std::string>{"a", "b"});

    EXPECT_EQ(p.integer("int"), -5);
    EXPECT_EQ(p.integer("whole"), 3);
    // A fraction is refused rather than rounded, and 1e300 is refused because it does not fit 64
    // bits. The text "12" does convert, since all of it is a number.
    EXPECT_EQ(p.integer("fraction"), std::nullopt);
    EXPECT_EQ(p.integer("huge"), std::nullopt);
    EXPECT_EQ(p.integer("text"), 12);
    EXPECT_EQ(p.integer("word"), std::nullopt);
    EXPECT_EQ(p.integer("yes"), 1);
    EXPECT_EQ(p.integer("list"), std::nullopt);
    EXPECT_EQ(p.integer("absent"), std::nullopt);

    EXPECT_EQ(p.number("fraction"), 2.5);
    EXPECT_EQ(p.number("int"), -5.0);
    EXPECT_EQ(p.string("word"), "tolvane-dark");
    // Leniency does not run both ways: a text may read as an integer, but an integer does not read
    // as a text.
    EXPECT_EQ(p.string("int"), std::nullopt);
    EXPECT_EQ(p.boolean("yes"), true);
    EXPECT_EQ(p.boolean("word"), std::nullopt);
    EXPECT_EQ(p.stringList("list"), (std::vector<std::string>{"a", "b"}));

    p.remove("word");
    EXPECT_FALSE(p.contains("word"));
    // A removal is logged like a write, under its key.
    EXPECT_EQ(p.writes().back(), "word");
}

TEST(Preferences, SettingsFileRoundTripsEveryType) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("defaults.ini"));
    {
        SettingsPreferences p(path);
        p.set("theme", std::string("solar-light"));
        p.set("appZoomLevel", std::int64_t{-2});
        p.set("holdToQuit", false);
        p.set("ratio", 0.25);
        // Lists with no item, one item or a comma inside an item are the ones a text format most
        // easily confuses with a scalar or a longer list.
        p.set("none", std::vector<std::string>{});
        p.set("one", std::vector<std::string>{"only"});
        p.set("two", std::vector<std::string>{"a, b", "c"});
        p.set("gone", std::string("x"));
        p.remove("gone");
        // Synced and then destroyed at the end of the block, so the next object has to get its
        // values from the file.
        p.sync();
    }
    SettingsPreferences p(path);
    EXPECT_EQ(p.string("theme"), "solar-light");
    EXPECT_EQ(p.integer("appZoomLevel"), -2);
    EXPECT_EQ(p.boolean("holdToQuit"), false);
    EXPECT_EQ(p.number("ratio"), 0.25);
    EXPECT_EQ(p.stringList("none"), std::vector<std::string>{});
    EXPECT_EQ(p.stringList("one"), std::vector<std::string>{"only"});
    EXPECT_EQ(p.stringList("two"), (std::vector<std::string>{"a, b", "c"}));
    EXPECT_FALSE(p.contains("gone"));
    EXPECT_FALSE(p.contains("absent"));

    // A list overwritten by a scalar reads as the scalar.
    p.set("two", std::string("plain"));
    EXPECT_EQ(p.string("two"), "plain");
}

}  // namespace tolvane
