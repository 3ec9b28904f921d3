#include <gtest/gtest.h>

#include <memory>

#include "Tolvane/DesignSystem/Controls/TRadioRow.h"
#include "Tolvane/Preview/ControlStatesPreview.h"

namespace tolvane {
namespace {

TEST(ControlStatesPreview, FiveLooksAndTheDisabledColumnByIndex) {
    const auto& columns = ControlStatesPreview::columns();
    ASSERT_EQ(columns.size(), 5u);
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

}  // namespace
}  // namespace tolvane
