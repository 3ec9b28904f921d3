#include <gtest/gtest.h>

#include <QTextDocument>

#include "Controls/ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChip.h"
#include "Tolvane/DesignSystem/ToolTips.h"

namespace tolvane {
namespace {

// What a tooltip label shows for a tooltip text: Qt takes it as rich text when it looks so.
QString shownAsToolTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

class ToolTipsTest : public testing::ControlsTest {};

TEST_F(ToolTipsTest, TextFromOutsideShowsAsWritten) {
    const QString texts[] = {
        "box-a",
        "a < b and c > d",
        "x <- y & z",
        "tabs\tand  two spaces\nand a <i>second</i> line",
        "<b>build-auth</b>",
        "  <img src=\"file:///etc/passwd\"> x",
        "build&#8203;auth &lt;tag&gt; &amp;",
        "<!doctype html><p>x</p>",
        "<a href=\"https://x.test\">docs</a> and more",
        "first line\n<b>second</b>",
    };
    for (const QString& text : texts) {
        EXPECT_EQ(shownAsToolTip(plainToolTip(text)), text) << text.toStdString();
    }
    // Text Qt shows as plain anyway is left as it is.
    EXPECT_EQ(plainToolTip("x <- y & z"), "x <- y & z");
    EXPECT_EQ(plainToolTip("first line\n<b>second</b>"), "first line\n<b>second</b>");
}

// The controls that carry a caller's text in their tooltip show it as written.
TEST_F(ToolTipsTest, ControlsShowTheirTooltipsAsWritten) {
    const QString name = "<b>build-auth</b>";
    TChip chip(name, {});
    EXPECT_EQ(shownAsToolTip(chip.toolTip()), name);
    TChip hinted("x", {.hint = name});
    EXPECT_EQ(shownAsToolTip(hinted.toolTip()), name);
    TButton button("Open", {.help = name}, {});
    EXPECT_EQ(shownAsToolTip(button.toolTip()), name);
}

}  // namespace
}  // namespace tolvane
