/*
 * Exercises the widgets for choosing a model, its effort and its context size, without a store or
 * a runner. ModelControls combines a model popup, an effort control and a context field into one
 * selection, and changing the model can reset the effort. The popup, the effort control and the
 * window caption are also tested alone, mainly where they switch between two forms, such as list
 * and free text or segments and popup.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/Models/ModelControls.h"
#include "Tolvane/Models/ModelPopup.h"

namespace tolvane {
namespace {

ModelEntry controlsModel(std::string id, std::optional<std::vector<std::string>> efforts,
                         std::optional<std::string> provider = {}) {
    ModelEntry e;
    e.id = std::move(id);
    e.efforts = std::move(efforts);
    e.provider = std::move(provider);
    return e;
}

// The roster lists "a" twice, once without a provider and once under "acme", with different
// efforts. An id alone therefore does not identify an entry, and popup items are written as
// provider, colon, id.
struct ControlsFixture {
    std::vector<ModelEntry> roster{controlsModel("a", std::vector<std::string>{"low", "high"}),
                                   controlsModel("b", std::vector<std::string>{"low"}),
                                   controlsModel("c", std::nullopt),
                                   controlsModel("a", std::vector<std::string>{"max"}, "acme")};
    int edits = 0;
    std::unique_ptr<ModelControls> make(ModelSelection selection, std::string runtime = "claude",
                                        QString label = QStringLiteral("Default")) {
        auto controls = std::make_unique<ModelControls>(
            selection, ModelControls::Options{roster, std::move(runtime), std::move(label), std::nullopt, {}});
        // The handler captures the fixture, so the fixture must outlive the controls. The tests
        // ensure this by declaring it first.
        QObject::connect(controls.get(), &ModelControls::edited, [this] { ++edits; });
        return controls;
    }
};

TEST(ModelControls, ChangingTheModelDropsAnEffortItDoesNotAccept) {
    struct Case {
        QString item;
        std::string effort;
    };
    const Case cases[] = {
        {QStringLiteral(":b"), ""},          // "high" is not among b's efforts
        {QStringLiteral(":c"), "high"},      // no efforts list: kept
        {QStringLiteral("acme:a"), "high"},  // same model id: only a model change resets
    };
    for (const Case& c : cases) {
        ControlsFixture f;
        auto controls = f.make({"a", "high", "", ""});
        controls->modelPopup()->choose(c.item);
        EXPECT_EQ(controls->selection().effort, c.effort) << c.item.toStdString();
        // A choice that changes both model and effort is still announced as one edit.
        EXPECT_EQ(f.edits, 1);
    }
    ControlsFixture f;
    auto controls = f.make({"a", "high", "", ""});
    // Switches to a text field, which has to exist before the next line can fill it.
    controls->modelPopup()->choose(QStringLiteral("custom"));
    controls->modelPopup()->customField()->setText(QStringLiteral("zz"));
    EXPECT_EQ(controls->selection().model, "zz");
    EXPECT_EQ(controls->selection().effort, "high");  // not in the roster: kept
}

TEST(ModelControls, EffortsFollowTheCurrentEntryAndVariantLabels) {
    ControlsFixture f;
    auto keep = f.make({"a", "", "", ""}, "codex", QStringLiteral("Keep current"));
    // Two efforts of "a" plus the leading entry for no choice.
    EXPECT_EQ(keep->effortControl()->segments().size(), 3u);
    // Only the exact label "Keep current" turns the first segment into "Keep". The lower-case
    // spelling further down gets "Default".
    EXPECT_EQ(keep->effortControl()->segments()[0].label, "Keep");
    EXPECT_EQ(keep->contextField()->lineEdit()->placeholderText(), QStringLiteral("70% \u00B7 700K"));
    EXPECT_TRUE(keep->showsCodexNote());
    keep->contextField()->setText(QStringLiteral("7"));
    EXPECT_EQ(keep->selection().context, "7");
    // The note gives way as soon as a context is typed.
    EXPECT_FALSE(keep->showsCodexNote());

    auto other = f.make({"a", "", "", "acme"}, "claude", QStringLiteral("keep current"));
    EXPECT_EQ(other->effortControl()->segments()[0].label, "Default");
    // The provider decides which "a" is meant: the acme entry offers only "max", capitalised for
    // display.
    EXPECT_EQ(other->effortControl()->segments()[1].label, "Max");
    EXPECT_EQ(other->contextField()->lineEdit()->placeholderText(), QStringLiteral("70% \u00B7 700K \u00B7 auto"));
}

TEST(ModelPopup, DefaultEntryClearsModelAndProviderAndCustomModeEnds) {
    ModelPopupInput in{.model = "a",
                       .provider = std::string("acme"),
                       .models = {controlsModel("a", {}, "acme")},
                       .runtime = "claude",
                       .defaultLabel = "Default"};
    ModelPopup popup(in);
    EXPECT_EQ(popup.popup()->options().selected, QStringLiteral("acme:a"));
    popup.choose(QString());
    EXPECT_EQ(popup.model(), "");
    EXPECT_EQ(popup.provider(), "");
    EXPECT_FALSE(popup.popup()->options().modelDisplay);
    popup.choose(QStringLiteral("custom"));
    ASSERT_TRUE(popup.customField());
    // Finishing without any text typed brings the list back, so the popup exists again.
    popup.finishCustom();
    EXPECT_FALSE(popup.custom());
    EXPECT_TRUE(popup.popup());
}

TEST(EffortControl, ManyEffortsUseAPopup) {
    // Three efforts and the default still fit as segments; a fourth effort switches to a popup.
    EffortControl few("", {"a", "b", "c"}, "Default");
    EXPECT_TRUE(few.segmented());
    EffortControl many("b", {"a", "b", "c", "d"}, "Default");
    ASSERT_TRUE(many.popup());
    EXPECT_EQ(many.popup()->options().value, "B");
    many.choose("");
    EXPECT_EQ(many.popup()->options().value, "Default");
}

TEST(WindowCaption, EditorCommitsOnlyWholeNumbers) {
    ModelEntry m = controlsModel("m", std::nullopt);
    m.window = 200000;
    m.window_source = "assumed";
    std::vector<std::int64_t> set;
    // Passing a callback is what makes the set button appear; the caption built without one at the
    // end has none.
    WindowCaption caption(m, false, [&](std::int64_t n) { set.push_back(n); });
    ASSERT_TRUE(caption.setButton());
    caption.setEditing(true);
    caption.setText(QStringLiteral("200K"));
    EXPECT_FALSE(caption.commitButton()->isEnabled());
    // Called directly, past the disabled button: "200K" is not a whole number, so nothing is set
    // and the editor stays open.
    caption.commit();
    EXPECT_TRUE(caption.editing());
    caption.setText(QStringLiteral("+250000"));
    caption.commit();
    // The plus sign is accepted and dropped, and the refused "200K" has left no entry behind.
    EXPECT_EQ(set, (std::vector<std::int64_t>{250000}));
    EXPECT_FALSE(caption.editing());
    EXPECT_EQ(caption.text(), "+250000");  // kept for the next opening

    WindowCaption noAction(m, false, {});
    EXPECT_FALSE(noAction.setButton());
    // The caption shortens 200000 to 200K and appends where the figure came from.
    EXPECT_EQ(noAction.caption(), QStringLiteral("Window 200K \u00B7 assumed"));
}

}  // namespace
}  // namespace tolvane
