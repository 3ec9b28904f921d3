/*
 * Builds the design system gallery page and checks its contents, its shared input state and its
 * response to zoom. Two small templates search the widget tree by type and condition, so the tests
 * need no names for the parts they look at. Input tests change one control and read its twins and
 * gallery.state(), which the controls have in common. The zoom level belongs to the whole process,
 * so the test that changes it sets it back.
 */
#include <gtest/gtest.h>

#include <QLayout>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChip.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TRadioRow.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Preview/DesignSystemGallery.h"

namespace tolvane {
namespace {

// Searches the whole tree below the root, not just direct children, and copies the result into a
// vector. The root itself is not included.
template <class W>
std::vector<W*> all(const QWidget& root) {
    const auto found = root.findChildren<W*>();
    return {found.begin(), found.end()};
}

// Returns the first match in child order, or nullptr, so callers check the result before using it.
template <class W, class Pred>
W* find(const QWidget& root, Pred pred) {
    for (W* w : all<W>(root)) {
        if (pred(w)) return w;
    }
    return nullptr;
}

TEST(DesignSystemGallery, ShowsEveryTokenAndTypeStyle) {
    DesignSystemGallery gallery;
    int swatches = 0;
    for (QWidget* w : all<QWidget>(gallery)) {
        // Most widgets do not have this property; Qt then returns an invalid value whose text is
        // empty, and the widget is skipped.
        const QString token = w->property("token").toString();
        if (token.isEmpty()) continue;
        EXPECT_FALSE(token.startsWith(QStringLiteral("ansi")));
        ++swatches;
    }
    // Exact counts tie the page to the token and type style lists: adding a swatch or a sample
    // line means changing the number here.
    EXPECT_EQ(swatches, 33);
    int orchestrators = 0;
    int samples = 0;
    for (TText* t : all<TText>(gallery)) {
        if (t->text() == QStringLiteral("Orchestrators")) ++orchestrators;
        if (t->text() == QStringLiteral("Checking the test suite · 12m · 182K of 700K")) ++samples;
    }
    EXPECT_EQ(orchestrators, 1);
    EXPECT_EQ(samples, 11);
    EXPECT_LE(gallery.maximumWidth(), 760);
}

TEST(DesignSystemGallery, StopShowsItsChordAndDisabledButtonsAreOff) {
    DesignSystemGallery gallery;
    TButton* stop = find<TButton>(gallery, [](TButton* b) { return b->label() == QStringLiteral("Stop"); });
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->showsKeyCap());
    EXPECT_TRUE(stop->toolTip().contains(QStringLiteral("Super+Ctrl+."))) << stop->toolTip().toStdString();
    int disabled = 0;
    for (TButton* b : all<TButton>(gallery)) {
        // Counts the buttons that are really off, so a button merely labelled "Disabled" but still
        // enabled makes the total fall short.
        if (b->label() == QStringLiteral("Disabled")) disabled += b->isEnabled() ? 0 : 1;
    }
    EXPECT_EQ(disabled, 2);
    TChipRow* chips = find<TChipRow>(gallery, [](TChipRow*) { return true; });
    ASSERT_NE(chips, nullptr);
    ASSERT_NE(chips->overflowChip(), nullptr);
    EXPECT_EQ(chips->overflowChip()->text(), QStringLiteral("+2"));
}

TEST(DesignSystemGallery, InputsShareTheirFields) {
    DesignSystemGallery gallery;
    std::vector<TField*> text;
    for (TField* f : all<TField>(gallery)) {
        // The field holding "planner" is a separate input; leaving it out keeps the two that show
        // the same text.
        if (f->text() != QStringLiteral("planner")) text.push_back(f);
    }
    ASSERT_EQ(text.size(), 2u);
    text[0]->setText(QStringLiteral("ENG-1"));
    EXPECT_EQ(text[1]->text(), QStringLiteral("ENG-1"));
    EXPECT_EQ(gallery.state().text, "ENG-1");

    auto toggle = [&](const char* label) {
        return find<TToggleRow>(gallery,
                                [&](TToggleRow* t) { return t->labelText()->text() == QString::fromUtf8(label); });
    };
    ASSERT_TRUE(toggle("Open at login") && toggle("New worktree") && toggle("Leave behind"));
    // The two rows share one value, so switching this one turns "New worktree" off as well; the
    // next pair works the same way in the other direction.
    toggle("Open at login")->toggle();
    EXPECT_FALSE(toggle("New worktree")->isOn());
    toggle("Leave behind")->toggle();
    EXPECT_TRUE(toggle("Host tmux from Tolvane")->isOn());

    const auto radios = all<TRadioRow>(gallery);
    ASSERT_EQ(radios.size(), 3u);
    EXPECT_TRUE(radios[0]->selected());
    // Activates the row through its accessibility action, and the earlier choice has to clear as
    // the new one is set.
    radios[2]->accessiblePress();
    EXPECT_TRUE(radios[2]->selected());
    EXPECT_FALSE(radios[0]->selected());
    EXPECT_EQ(gallery.state().radio, "unattended");
}

TEST(DesignSystemGallery, ZoomTextMatchesTheZoomSteps) {
    // Each step is ten percent around 100, so -2 gives 80%. Step 9 stays at 140%, the same as step
    // 4, because the range ends there.
    EXPECT_EQ(DesignSystemGallery::zoomText(-2), QStringLiteral("80%"));
    EXPECT_EQ(DesignSystemGallery::zoomText(0), QStringLiteral("100%"));
    EXPECT_EQ(DesignSystemGallery::zoomText(4), QStringLiteral("140%"));
    EXPECT_EQ(DesignSystemGallery::zoomText(9), QStringLiteral("140%"));
}

TEST(DesignSystemGallery, ZoomRescalesThePageAndKeepsItsState) {
    DesignSystemGallery gallery;
    TDisclosure* shells = find<TDisclosure>(gallery, [](TDisclosure*) { return true; });
    ASSERT_NE(shells, nullptr);
    EXPECT_TRUE(shells->isExpanded());
    TDisclosureHeader* header = find<TDisclosureHeader>(*shells, [](TDisclosureHeader*) { return true; });
    ASSERT_NE(header, nullptr);
    // Emitting the header's signal collapses the section without needing a visible window or a
    // mouse position.
    Q_EMIT header->toggleRequested();
    EXPECT_FALSE(gallery.state().expanded);
    const int before = gallery.layout()->contentsMargins().left();
    ZoomState::shared().set(2);
    // Step 2 is 120%, and the margin of 24 becomes 28.8, rounded to 29.
    EXPECT_EQ(gallery.layout()->contentsMargins().left(), 29);
    EXPECT_EQ(before, 24);
    // Looked up again instead of reusing the pointer from before the zoom, since the page may have
    // replaced its widgets. The collapsed state must come from the gallery's state.
    shells = find<TDisclosure>(gallery, [](TDisclosure*) { return true; });
    ASSERT_NE(shells, nullptr);
    EXPECT_FALSE(shells->isExpanded());
    // Puts the shared zoom back, or tests that run later in this process would measure a page at
    // 120%.
    ZoomState::shared().set(0);
}

}  // namespace
}  // namespace tolvane
