#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "Tolvane/Chat/ChatPrompt.h"
#include "Tolvane/DesignSystem/Controls/TRadioRow.h"
#include "Tolvane/Preview/ControlStatesPreview.h"

namespace tolvane {
namespace {

TEST(ControlStatesPreview, FiveLooksAndTheDisabledColumnByIndex) {
    const auto& columns = ControlStatesPreview::columns();
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(ControlStatesPreview::rows().size(), 34u);
    EXPECT_EQ(columns[3].heading, QStringLiteral("Disabled"));
    EXPECT_EQ(columns[3].look, TPreviewState::normal);
    EXPECT_EQ(columns[4].look, TPreviewState::focus);
    ControlStatesPreview page;
    page.adjustSize();
    // A row: the name column and five cells of 180 pt, 8 pt apart, inside 24 pt of padding.
    EXPECT_GE(page.width(), 88 + 5 * (8 + 180) + 48);
    int disabled = 0;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (!w->isEnabledTo(&page) && w->parentWidget() && w->parentWidget()->isEnabledTo(&page)) ++disabled;
    }
    EXPECT_EQ(disabled, static_cast<int>(ControlStatesPreview::rows().size()));
}

TEST(ControlStatesPreview, UnknownRowsShowTheRadioRow) {
    for (const char* name : {"Radio", "Something else"}) {
        std::unique_ptr<QWidget> sample(ControlStatesPreview::sample(QString::fromUtf8(name)));
        auto* radio = qobject_cast<TRadioRow*>(sample.get());
        ASSERT_NE(radio, nullptr) << name;
        EXPECT_TRUE(radio->selected());
    }
    std::unique_ptr<QWidget> tile(ControlStatesPreview::sample(QStringLiteral("File drop")));
    EXPECT_EQ(tile->size(), QSize(104, 32));
}

// The composer field draws its ring under the forced focus look only: the rest, hover and
// pressed cells look alike, the keyboard cell does not.
TEST(ControlStatesPreview, PromptShowsItsRingOnlyInTheKeyboardColumn) {
    ControlStatesPreview page;
    page.adjustSize();
    const auto prompts = page.findChildren<PromptTextView*>();
    ASSERT_EQ(prompts.size(), 5);
    std::vector<QImage> cells;
    for (PromptTextView* prompt : prompts) cells.push_back(prompt->parentWidget()->grab().toImage());
    EXPECT_EQ(prompts[0]->toPlainText(), "A short goal");
    EXPECT_EQ(cells[0], cells[1]);
    EXPECT_EQ(cells[0], cells[2]);
    EXPECT_NE(cells[0], cells[4]);
}

}  // namespace
}  // namespace tolvane
