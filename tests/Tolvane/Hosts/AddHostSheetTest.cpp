/*
 * Follows adding a machine from the id rules, through the model that builds and sends CLI
 * commands, to the sheet that shows the result. The model tests register a reply in the fake
 * runner under the command's exact words, wait for the coroutine, then read the model, so replies
 * have to be in place before the call. The sheet tests change the model behind a real widget and
 * let events settle before they look at buttons and fields. Most of the rules concern what blocks
 * the add button and what remains on screen after a failure.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QWindow>

#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Hosts/AddHostSheet.h"
#include "Tolvane/Setup/CheckList.h"
#include "Tolvane/Shell/SheetRouting.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;

// The model works on the store inside f and is declared last, so it is destroyed first. Its
// clipboard callback captures this, so a fixture has to stay where it was constructed.
struct HostAddFixture {
    testing::StoreFixture f;
    std::vector<std::string> clipboard;
    std::unique_ptr<AddHostModel> model;

    explicit HostAddFixture(Environment env = {}) : f(std::move(env)) {
        f.launch();
        model = std::make_unique<AddHostModel>(*f.store, "",
                                               [this](const std::string& text) { clipboard.push_back(text); });
    }
    // Fills in the manual form. Changing the mode clears the typed confirmation, so a test that
    // needs one calls setTyped() after this.
    void manual(std::string id, std::string ssh, PermissionMode mode = PermissionMode::ask) {
        model->setManual(true);
        model->id = std::move(id);
        model->ssh = std::move(ssh);
        model->setMode(mode);
    }
    // Needs at least one command to have been sent, since back() on an empty list is undefined.
    const testing::FakeRunner::Call& last() const { return f.runner->calls.back(); }
};

// The length limit lies between 32 and 33 characters. "all" and "auto" are well formed but
// reserved, and a leading hyphen is refused; the id travels as a bare word in the command, where
// "-box" would look like an option.
TEST(AddHostRules, HostIDs) {
    const std::pair<std::string, bool> cases[] = {
        {"a", true},       {std::string(32, 'b'), true},
        {"box-b-2", true}, {std::string(33, 'b'), false},
        {"-box", false},   {"Box", false},
        {"all", false},    {"auto", false},
        {"", false},       {"box b", false},
    };
    for (const auto& [id, valid] : cases) EXPECT_EQ(AddHostRules::validHostID(id), valid) << id;
}

TEST(AddHostModel, ReasonsAndConfirmationFollowTheForm) {
    HostAddFixture s;
    AddHostModel& m = *s.model;
    // An empty id is not reported as an error, though it already disables the button: the message
    // waits until something has been entered.
    EXPECT_EQ(m.idError(), std::nullopt);
    EXPECT_EQ(m.disabledReason(), "Enter a valid host id");
    m.id = "Box";
    EXPECT_EQ(m.idError(), "Lowercase letters, digits and hyphens; not all or auto");
    m.id = "box-b";
    // Reasons come one at a time in form order: the id, then the SSH alias, then the confirmation.
    EXPECT_EQ(m.disabledReason(), "Enter the SSH alias");
    m.ssh = "box-b";
    EXPECT_TRUE(m.valid());
    // The same form was valid a line earlier, so it is the mode that brings in the typed
    // confirmation.
    m.setMode(PermissionMode::auto_);
    EXPECT_EQ(m.confirmLabel(), "Type box-b to confirm");
    EXPECT_EQ(m.disabledReason(), "Type box-b to confirm Auto-review");
    m.setTyped("box-b");
    EXPECT_TRUE(m.valid());
    // The old text would still match the id. Clearing it makes the user confirm Full Access
    // separately, so consent given for Auto-review does not carry over.
    m.setMode(PermissionMode::unattended);
    EXPECT_EQ(m.typed(), "");
    EXPECT_EQ(m.disabledReason(), "Type box-b to confirm Full Access");
    // With no id to quote, the label falls back to general wording.
    m.id.clear();
    EXPECT_EQ(m.confirmLabel(), "Type the host id to confirm");
}

TEST(AddHostModel, AddSendsTheConfirmedModeAndNoEmptyLabel) {
    HostAddFixture s;
    s.manual("box-b", "box-b", PermissionMode::auto_);
    s.model->setTyped("box-b");
    QCoro::waitFor(s.model->add());
    // The value of --confirm joins the mode and the id in one word, "auto box-b", so it is tied to
    // both. The label was left empty, so no --label is sent.
    const std::vector<std::string> sent{"host",          "add",  "box-b",     "--ssh",     "box-b",
                                        "--permissions", "auto", "--confirm", "auto box-b"};
    EXPECT_EQ(s.f.runner->calls.front().words, sent);
    EXPECT_TRUE(s.model->added());
    EXPECT_EQ(s.model->title(), "Machine health · box-b");

    HostAddFixture plain;
    plain.manual("box-c", "c", PermissionMode::ask);
    plain.model->label = "Box C";
    // addArguments() only builds the words and sends nothing. Mode ask needs no --confirm, and
    // "Box C" stays a single word despite its space.
    EXPECT_EQ(plain.model->addArguments(), (std::vector<std::string>{"host", "add", "box-c", "--ssh", "c",
                                                                     "--permissions", "ask", "--label", "Box C"}));
}

TEST(AddHostModel, FailedAddKeepsTheFormShowsItsChecksAndNoToast) {
    HostAddFixture s;
    s.manual("box-b", "box-b");
    Envelope refused = failure("ssh_failed");
    // A failed envelope can still carry data. The model reads the check rows from it, so the user
    // sees which check refused the machine.
    refused.data = json(R"({"check":{"checks":[{"id":"ssh","level":"fail","title":"Secure connection"}]}})");
    s.f.runner->replies["host add box-b --ssh box-b --permissions ask"] = refused;
    QCoro::waitFor(s.model->add());
    EXPECT_FALSE(s.model->added());
    // The sheet shows the error itself, so the store raises no toast for it.
    EXPECT_FALSE(s.f.store->toast());
    ASSERT_EQ(s.model->checks().size(), 1u);
    ASSERT_TRUE(s.model->error());
    // The failure carries only a code, so both the message and the hint are the model's own
    // fallbacks.
    EXPECT_EQ(s.model->error()->message, "Could not add box-b");
    EXPECT_EQ(s.model->error()->hint, "Check the connection and retry.");
    EXPECT_EQ(s.model->error()->command, "tolvane host add box-b --ssh box-b --permissions ask");
    // The inputs survive the failure, so a retry needs no retyping.
    EXPECT_EQ(s.model->id, "box-b");
    EXPECT_EQ(s.model->ssh, "box-b");
}

TEST(AddHostModel, RecheckKeepsChecksWithoutAReportAndExplainsFailures) {
    HostAddFixture s;
    s.manual("box-b", "box-b");
    Envelope added = ok(json(R"({"check":{"checks":[{"id":"ssh","level":"pass"}]}})"));
    s.f.runner->replies["host add box-b --ssh box-b --permissions ask"] = added;
    QCoro::waitFor(s.model->add());
    // The reply is ok but reports only on "other". Having no report for box-b is not taken as an
    // empty report, so the row from the add stays.
    s.f.runner->replies["host check box-b"] = ok(json(R"({"hosts":{"other":{"checks":[]}}})"));
    QCoro::waitFor(s.model->recheck());
    EXPECT_EQ(s.last().timeout, 120.0);
    EXPECT_EQ(s.model->checks().size(), 1u);
    // Assigning to the same key replaces the reply, so the next recheck fails.
    s.f.runner->replies["host check box-b"] = failure("timeout");
    QCoro::waitFor(s.model->recheck());
    ASSERT_TRUE(s.model->error());
    EXPECT_EQ(s.model->error()->message, "Could not recheck");
    // The command shown for a recheck ends in --json, unlike the one shown for a failed add. The
    // runner's keys contain neither that flag nor the program name.
    EXPECT_EQ(s.model->error()->command, "tolvane host check box-b --json");
}

TEST(AddHostModel, SetupPromptIsCopiedOrExplained) {
    HostAddFixture s;
    // A hint of nothing but whitespace counts as empty, so the command gets no "--" part.
    s.model->hint = "  \n";
    s.f.runner->replies["host setup-prompt --runtime claude"] = ok(json(R"({"prompt":"Connect box-b"})"));
    QCoro::waitFor(s.model->prepare(true));
    EXPECT_EQ(s.clipboard, std::vector<std::string>{"Connect box-b"});
    EXPECT_TRUE(s.model->copied());

    // This hint begins with a hyphen. It is passed after "--", which by convention ends the
    // options, so it is read as text and not as a flag.
    s.model->hint = "-v box";
    s.model->runtime = "codex";
    // The reply is ok but the prompt is a number. Anything but a string is handled as a failed
    // preparation.
    s.f.runner->replies["host setup-prompt --runtime codex -- -v box"] = ok(json(R"({"prompt":7})"));
    QCoro::waitFor(s.model->prepare(true));
    ASSERT_TRUE(s.model->error());
    // The command shown leaves out the hint, though the command that was sent included it.
    EXPECT_EQ(*s.model->error(), (SheetError{"Could not prepare setup", "Try again after checking the Tolvane CLI.",
                                             "tolvane host setup-prompt --runtime codex"}));
}

TEST(AddHostModel, StartingSetupLaunchesAnOrchestratorOnThisMachine) {
    HostAddFixture s;
    // Starting takes two commands: the first returns the prompt "Brief", which becomes the last
    // word of the second.
    s.f.runner->replies["host setup-prompt --runtime claude"] = ok(json(R"({"prompt":"Brief"})"));
    s.f.runner->replies["start --role orchestrator --host local --runtime claude --cwd ~ --prompt Brief"] =
        failure("start_failed", "", "Sign in first");
    // The sheet is opened in the store first, so that the end of the test can tell whether it was
    // closed.
    s.f.store->setSheet(AppSheet::addHost());
    QCoro::waitFor(s.model->prepare(false));
    ASSERT_TRUE(s.model->error());
    // The failure has an empty message but a hint, so the fallback message appears beside the hint
    // that came with the reply.
    EXPECT_EQ(s.model->error()->message, "Could not start setup");
    EXPECT_EQ(s.model->error()->hint, "Sign in first");
    // The shown command is quoted for a shell: '~' keeps the tilde literal, as it was in the words
    // that were sent.
    EXPECT_EQ(s.model->error()->command,
              "tolvane start --role orchestrator --host local --runtime claude --cwd '~' --prompt Brief");
    // A failed start leaves the sheet open and registers no terminal.
    EXPECT_TRUE(s.f.store->sheet());
    EXPECT_TRUE(s.f.store->terminalModes().empty());
}

TEST(AddHostModel, MockModeCopiesInsteadOfStartingAndNeverAdds) {
    HostAddFixture s(Environment{{"TOLVANE_MOCK", "1"}});
    s.f.runner->replies["host setup-prompt --runtime claude"] = ok(json(R"({"prompt":"Brief"})"));
    QCoro::waitFor(s.model->prepare(false));
    EXPECT_TRUE(s.model->copied());
    s.manual("box-b", "box-b");
    // Compared with a count taken here and not with zero, since prepare() may already have used
    // the same runner.
    const size_t before = s.f.runner->calls.size();
    QCoro::waitFor(s.model->add());
    EXPECT_EQ(s.f.runner->calls.size(), before);
}

TEST(AddHostSheet, ManualFormRendersAndTurnsIntoTheHealthView) {
    testing::StoreFixture f;
    f.launch();
    std::unique_ptr<TSheet> view(appSheetView(AppSheet::addHost(), *f.store));
    // The cast proves that routing chose this sheet type. Ownership stays with view; sheet is only
    // a borrowed pointer.
    auto* sheet = dynamic_cast<AddHostSheet*>(view.get());
    ASSERT_NE(sheet, nullptr);
    sheet->resize(520, 720);
    sheet->show();
    // Events have to be processed before the widgets are read, here and after each change to the
    // model.
    f.settle();
    EXPECT_EQ(sheet->actions()->primaryButton()->label(), QStringLiteral("Start setup"));
    EXPECT_TRUE(sheet->actions()->primaryButton()->isEnabled());

    sheet->model().setManual(true);
    sheet->model().setMode(PermissionMode::unattended);
    f.settle();
    ASSERT_NE(sheet->confirmField(), nullptr);
    EXPECT_EQ(sheet->confirmField()->caption()->textView()->text(), QStringLiteral("Type the host id to confirm"));
    // The id typed after the mode is the one the confirmation names.
    sheet->model().id = "box-b";
    sheet->model().ssh = "box-b";
    // id and ssh are plain members, so assigning them tells nobody; edited() makes the sheet pick
    // them up.
    sheet->model().edited();
    f.settle();
    EXPECT_EQ(sheet->actions()->primaryButton()->label(), QStringLiteral("Add machine"));
    EXPECT_FALSE(sheet->actions()->primaryButton()->isEnabled());
    // Looked up again instead of reusing an earlier pointer, since the form may have been rebuilt
    // in between.
    ASSERT_NE(sheet->confirmField(), nullptr);
    EXPECT_EQ(sheet->confirmField()->caption()->textView()->text(), QStringLiteral("Type box-b to confirm"));
    EXPECT_EQ(sheet->confirmField()->lineEdit()->placeholderText(), QStringLiteral("box-b"));
    EXPECT_FALSE(sheet->grab().toImage().isNull());

    // The reply has to be registered under the full command, including the confirmation built from
    // mode and id.
    f.runner->replies["host add box-b --ssh box-b --permissions unattended --confirm unattended box-b"] =
        ok(json(R"({"check":{"checks":[{"id":"tmux","level":"pass","title":"tmux 3.2 or newer"}]}})"));
    sheet->model().setTyped("box-b");
    f.settle();
    EXPECT_TRUE(sheet->actions()->primaryButton()->isEnabled());
    QCoro::waitFor(sheet->model().add());
    f.settle();
    // After a successful add the same sheet turns into the health view: the title names the
    // machine, a recheck button exists, and each check in the reply has a row.
    EXPECT_EQ(static_cast<TText*>(sheet->titleLabel())->text(), QStringLiteral("Machine health · box-b"));
    ASSERT_NE(sheet->recheckButton(), nullptr);
    const auto rows = sheet->findChildren<CheckRow*>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->check().id, "tmux");
    EXPECT_FALSE(sheet->grab().toImage().isNull());
}

// A name typed as the sheet opens, its keys already queued as a keyboard sends them, lands whole in
// "Which machine?"; with "Connect manually" open, in the host id.
TEST(AddHostSheet, ANameTypedAsTheSheetOpensLandsInItsField) {
    testing::StoreFixture f;
    f.launch();
    QWidget window;
    window.resize(1000, 760);
    auto* stage = new TSheetStage(&window);
    stage->setGeometry(window.rect());
    window.show();
    QApplication::setActiveWindow(&window);
    f.settle();
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "agent");
        // Becomes null if the sheet is deleted, so the later assertion can detect that without
        // touching a dangling pointer.
        QPointer<AddHostSheet> sheet;
        // Queued, so the sheet opens only once settle() runs the events. The keys posted below
        // wait behind it in the same queue and arrive right after present(), as fast typing would.
        QMetaObject::invokeMethod(
            &window,
            [&] {
                sheet = new AddHostSheet(*f.store);
                if (manual) sheet->model().setManual(true);
                stage->present(sheet);
            },
            Qt::QueuedConnection);
        for (const QChar c : QStringLiteral("box-b")) {
            // Letters map by their distance from 'a': 'b' is 1 and gives Key_B, 'x' is 23 and
            // gives Key_X. The hyphen lies outside that range and needs its own code.
            const int key = c == u'-' ? Qt::Key_Minus : Qt::Key_A + (c.unicode() - u'a');
            // Sent to the window, not to a field, so focus alone decides where the text lands.
            // postEvent takes ownership of the event, which must therefore come from new.
            QCoreApplication::postEvent(window.windowHandle(), new QKeyEvent(QEvent::KeyPress, key, {}, QString(c)));
            QCoreApplication::postEvent(window.windowHandle(), new QKeyEvent(QEvent::KeyRelease, key, {}, QString(c)));
        }
        f.settle();
        ASSERT_TRUE(sheet);
        auto* field = sheet->findChild<TField*>(manual ? QStringLiteral("hostID") : QStringLiteral("hint"));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), QStringLiteral("box-b"));
        EXPECT_EQ(manual ? sheet->model().id : sheet->model().hint, "box-b");
        EXPECT_EQ(QApplication::focusWidget(), field->lineEdit());
        // Clears the stage so that the second pass opens its sheet on an empty one.
        stage->present(nullptr);
        f.settle();
    }
}

// At the window's default size the form runs below the fold: choosing a mode that greys
// "Add machine" brings the field that says why into view.
TEST(AddHostSheet, TheConfirmationComesIntoViewWithTheModeThatAsksForIt) {
    testing::StoreFixture f;
    f.launch();
    std::unique_ptr<TSheet> view(appSheetView(AppSheet::addHost(), *f.store));
    auto* sheet = dynamic_cast<AddHostSheet*>(view.get());
    ASSERT_NE(sheet, nullptr);
    sheet->setPresenterWidth(1180);
    sheet->setPresenterHeight(760);
    // The size hint is read only after the presenter's dimensions are set, so that it can take
    // them into account.
    sheet->resize(sheet->sizeHint());
    sheet->show();
    sheet->model().setManual(true);
    sheet->model().id = "box-b";
    sheet->model().ssh = "box-b";
    sheet->model().edited();
    // Several rounds, since layout and scrolling can each post further events.
    for (int i = 0; i < 3; ++i) f.settle();
    QWidget* viewport = sheet->scrollArea()->viewport();
    // A precondition: if the whole form fitted, the field would be visible without any scrolling
    // and the test would prove nothing.
    ASSERT_GT(sheet->scrollArea()->widget()->height(), viewport->height()) << "the form scrolls at this size";

    sheet->model().setMode(PermissionMode::auto_);
    for (int i = 0; i < 3; ++i) f.settle();
    EXPECT_FALSE(sheet->actions()->primaryButton()->isEnabled());
    TField* confirm = sheet->confirmField();
    ASSERT_NE(confirm, nullptr);
    // Mapped into the viewport, a field below the fold has a y beyond the viewport's height. The
    // whole rectangle must lie inside, so a field cut off at the edge fails too.
    const QRect shown(confirm->mapTo(viewport, QPoint(0, 0)), confirm->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << shown.y() << "+" << shown.height() << " in " << viewport->height();
}

}  // namespace
}  // namespace tolvane
