/*
 * Drives the model sheet against a store with scripted command replies, and checks what it sends
 * and where the keyboard focus goes. The fixture launches the store and supplies the model list,
 * and open() builds a sheet for a unit written as JSON. Tests then change the selection or the
 * apply mode, save, and read the recorded commands and the count of close callbacks. The last test
 * shows the sheet and works it with key presses instead of calls.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/FocusChain.h"
#include "Tolvane/Models/ModelControls.h"
#include "Tolvane/Models/ModelPickers.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;
using Words = std::vector<std::string>;

struct SheetFixture : StoreFixture {
    int closed = 0;
    SheetFixture() {
        launch();
        // Replies are looked up by command text, so this one has to be in place before a sheet is
        // opened and asks for its models.
        runner->replies["models ls --all"] = ok(json(R"({"hosts":[{"id":"mini","runtimes":{"claude":{"models":[
            {"id":"model-a","efforts":["low","high"]},{"id":"model-b"}]}}}]})"));
    }
    // The close callback holds a pointer to this fixture, so the fixture must outlive the sheet;
    // the tests declare it first for that reason. The unit text must be valid JSON, as the parse
    // result is dereferenced unchecked.
    std::unique_ptr<ModelPickers> open(std::string_view unit) {
        auto sheet = std::make_unique<ModelPickers>(*store, "mini", *parseJSON<Unit>(unit), [this] { ++closed; });
        settle();
        return sheet;
    }
};

TEST(ModelPickers, ApplySendsOnlyTheChangedOptions) {
    SheetFixture f;
    auto sheet = f.open(R"({"name":"alpha","model":"model-a","effort":"high","ctx_limit":700000})");
    ASSERT_TRUE(sheet->loaded());
    // The unit's numeric limit arrives in the selection as text, "700000", because the field also
    // takes forms such as "70%".
    EXPECT_EQ(sheet->selection(), (ModelSelection{"model-a", "high", "700000", ""}));
    EXPECT_FALSE(sheet->actions()->primaryButton()->isEnabled());
    EXPECT_EQ(sheet->apply(), "idle");
    EXPECT_EQ(sheet->infoText(), "Restarts on the same conversation. Context applies now for Claude Code.");

    ModelSelection emptied = sheet->selection();
    emptied.effort.clear();  // emptied fields send nothing
    sheet->setSelection(emptied);
    EXPECT_FALSE(sheet->actions()->primaryButton()->isEnabled());

    // Effort and context repeat the unit's own values, so the model is the one difference and the
    // command below carries no other option.
    sheet->setSelection({"model-b", "high", "700000", ""});
    sheet->setApply("now");
    EXPECT_TRUE(sheet->actions()->primaryButton()->isEnabled());
    // Drops the commands issued while launching and opening, so that the comparison sees the save
    // alone.
    f.runner->calls.clear();
    QCoro::waitFor(sheet->save());
    EXPECT_EQ(f.runner->commands(), (Words{"set alpha --model model-b --apply now"}));
    EXPECT_EQ(f.runner->calls.back().host, "mini");
    EXPECT_EQ(f.closed, 1);
}

TEST(ModelPickers, FailureKeepsTheSheetAndShowsTheCommand) {
    SheetFixture f;
    // The unit has no name, so "?" stands in its place in the command; the scripted key must match
    // that text for the failure to be returned.
    f.runner->replies["set ? --ctx-limit 70% --apply idle"] = failure("bad");
    auto sheet = f.open(R"({"runtime":"codex"})");
    EXPECT_EQ(sheet->infoText(), "Restarts on the same conversation. Context applies at restart for Codex.");
    EXPECT_TRUE(sheet->controls()->showsCodexNote());
    sheet->setSelection({"", "", "70%", ""});
    QCoro::waitFor(sheet->save());
    EXPECT_EQ(f.closed, 0);
    ASSERT_TRUE(sheet->error());
    // The command is worked out from the current choices, so changing the apply mode after the
    // failure shows up in argv() without another save.
    sheet->setApply("next-restart");
    EXPECT_EQ(*sheet->argv(), (Words{"set", "?", "--ctx-limit", "70%", "--apply", "next-restart"}));
}

// The keys in the sheet: Tab goes down the screen, Applies included however often it was built
// anew; a choice in a popup by keys leaves them on that popup, not on the Context field below.
TEST(ModelPickers, TabFollowsTheScreenAndAChoiceKeepsTheKeysOnItsPopup) {
    SheetFixture f;
    auto sheet = f.open(R"({"name":"alpha","model":"model-a","effort":"high"})");
    sheet->resize(520, 900);
    sheet->show();
    // Qt reports a focus widget for the active window, so without this the key presses below would
    // have no receiver.
    QApplication::setActiveWindow(sheet.get());
    sheet->setApply("now");
    sheet->setApply("idle");
    f.settle();
    const auto named = [](QWidget* w) {
        return (w->accessibleName() + " " + w->metaObject()->className()).toStdString();
    };
    // The expected stops come from the layout order, filtered to widgets that Tab can reach now.
    // Names and class names are compared instead of pointers, which makes a mismatch readable.
    std::vector<std::string> wanted, reached;
    for (QWidget* w : FocusChain::inLayoutOrder(sheet.get()))
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) wanted.push_back(named(w));
    ASSERT_FALSE(wanted.empty());
    QWidget* first = FocusChain::firstStop(sheet.get());
    first->setFocus(Qt::TabFocusReason);
    reached.push_back(named(first));
    // The first stop is already recorded, so one press fewer than the number of stops reaches the
    // last one without wrapping round.
    for (size_t i = 1; i < wanted.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(named(QApplication::focusWidget()));
    }
    EXPECT_EQ(reached, wanted);

    // A model chosen by keys: the keys stay on the model's popup, built anew. "Add model id…"
    // opens the field for the id, and the keys go into it.
    const auto choose = [&](const QString& title) {
        // The field is fetched anew on each call, since a choice rebuilds the popup and an older
        // pointer would not be the one on screen.
        TPopupField* field = sheet->controls()->modelPopup()->popup()->field();
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_Space);
        f.settle();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        // Twelve steps bound the search, so a missing title ends in the assertion below and not in
        // an endless loop.
        for (int i = 0; i < 12 && !(menu->activeAction() && menu->activeAction()->text().contains(title)); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text().contains(title));
        QTest::keyClick(menu, Qt::Key_Return);
        f.settle();
    };
    // The roster gives no label for this model, so its row shows the readable form of "model-b".
    choose(QStringLiteral("Model B"));
    EXPECT_EQ(sheet->selection().model, "model-b");
    ASSERT_TRUE(sheet->controls()->modelPopup()->popup());
    EXPECT_EQ(QApplication::focusWidget(), sheet->controls()->modelPopup()->popup()->field());
    choose(QStringLiteral("Add model id"));
    ASSERT_TRUE(sheet->controls()->modelPopup()->customField());
    EXPECT_EQ(QApplication::focusWidget(), sheet->controls()->modelPopup()->customField()->lineEdit());
}

}  // namespace
}  // namespace tolvane
