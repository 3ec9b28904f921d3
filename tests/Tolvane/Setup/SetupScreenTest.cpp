// The setup screen's texts, blocks and hidden rows, its run and check-again actions, and a grab
// of the screen on the offscreen platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QCoroTask>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/Setup/SetupScreen.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using testing::json;
using Kind = SetupRow::Kind;
using State = SetupRowState;

// Builds SetupScreen widgets over a store and a model whose states are set by hand, then finds
// child widgets by object name and checks their text, position and enabled state. Changes reach
// the widgets through the event loop, so a test pumps events with settle() between a change and
// its check. Labels, block reasons and the sign-in host are tested as plain functions without a
// screen. The sign-in tests pass in a factory that records its calls, which shows which rows got a
// view and when one was built again.
QCoro::Task<std::optional<std::string>> noPython() { co_return std::nullopt; }

// The model's hooks capture this, so the fixture must outlive the model and the screen. The Python
// search ends with no interpreter, so tests that need a found one set it themselves.
struct ScreenFixture : testing::StoreFixture {
    bool canHost = true;
    std::shared_ptr<SetupModel> model(Environment env = {}) {
        SetupPlatform p;
        p.canHostServer = [this] { return canHost; };
        p.carriedCLI = [] { return std::optional<std::string>("/cli"); };
        p.locatePython = [](std::shared_ptr<ShellCancel>) { return noPython(); };
        p.checkPython = SetupPlatform::system().checkPython;
        p.home = "/home/ada";
        return std::make_shared<SetupModel>(env, p);
    }
    // Several rounds, because handling one event can post another, as when a change leads to a
    // queued rebuild. Deferred deletes are not carried out here, since no event loop is running; a
    // test that depends on them sends them itself.
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

// A missing label gives an empty text, so the test fails on a comparison and does not crash on a
// null pointer.
QString textOf(QWidget* root, const char* name) {
    auto* t = root->findChild<TText*>(QString::fromLatin1(name));
    return t ? t->text() : QString();
}

SetupRow row(Kind kind, State state, std::string status = "") { return {kind, state, std::move(status), {}, {}, {}}; }

TEST(SetupScreenTexts, LabelsAndBlocks) {
    ScreenFixture f;
    auto m = f.model();
    const std::vector<SetupRow> pending{row(Kind::claude, State::pending), row(Kind::codex, State::pending)};
    EXPECT_EQ(SetupScreenText::primaryLabel(1, pending), "Install and set up");
    EXPECT_EQ(SetupScreenText::primaryLabel(2, pending), "Update and set up");
    // The same two pending runtimes gave the install and update labels at steps 1 and 2. They
    // change the label only at step 4, and one warned runtime is enough to bring back the plain
    // "Set up".
    EXPECT_EQ(SetupScreenText::primaryLabel(4, pending), "Set up anyway");
    EXPECT_EQ(SetupScreenText::primaryLabel(4, {row(Kind::claude, State::warn)}), "Set up");
    EXPECT_EQ(SetupScreenText::subtitle(3), "tmux is missing; everything else is ready.");

    struct Case {
        std::vector<SetupRow> rows;
        std::optional<QString> block;
    };
    // The order of reasons matters: with Python and tmux both failing, Python is named first. A
    // CLI that is not installed does not block, because the button is what installs it, but one
    // that is not bundled leaves nothing to install.
    const std::vector<Case> cases{
        {{row(Kind::python, State::fail), row(Kind::tmux, State::fail)}, "Install Python 3.12 or newer first"},
        {{row(Kind::python, State::running)}, "Looking for Python…"},
        {{row(Kind::tmux, State::fail)}, "Install tmux first"},
        {{row(Kind::cli, State::fail, "not bundled")}, "Reopen a complete Tolvane app"},
        {{row(Kind::cli, State::fail, "not installed")}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SetupScreenText::primaryBlock(*m, c.rows), c.block);
    f.canHost = false;  // an uninstalled copy still sets up: there is no Applications folder here
    EXPECT_EQ(SetupScreenText::primaryBlock(*m, {}), std::nullopt);
    // In a narrow window the part before the dot is dropped, which keeps the action the user has
    // to take.
    EXPECT_EQ(SetupScreenText::narrowStatus(row(Kind::claude, State::warn, "installed · sign in")), "sign in");
}

TEST(SetupScreenView, OnlyTmuxLeftHidesPassedRows) {
    ScreenFixture f;
    f.store->setCliVersion("1.2.0");
    f.store->setDoctorChecks(*json(R"([{"id":"tmux.missing","level":"fail","command":["apt","install","tmux"]},
        {"id":"runtime.claude","level":"pass"},{"id":"runtime.claude.login","level":"pass"},
        {"id":"runtime.codex","level":"pass"},{"id":"runtime.codex.login","level":"pass"}])")
                                  .decode<std::vector<Check>>());
    SetupScreen screen(*f.store, 3, {}, f.model());
    screen.resize(700, 600);
    f.settle();
    EXPECT_EQ(textOf(&screen, "setupSubtitle"), "tmux is missing; everything else is ready.");
    // Of the five rows, Python, the CLI, Claude Code and Codex have passed and are folded into the
    // "4 checks passed" line. That leaves the tmux row. Python passes without a stored search
    // result because the step is already 3.
    EXPECT_EQ(screen.findChildren<QWidget*>(QStringLiteral("setupRow")).size(), 1);
    EXPECT_EQ(textOf(&screen, "passedLine"), "4 checks passed");
    EXPECT_EQ(textOf(&screen, "blockReason"), "Install tmux first");
    EXPECT_FALSE(screen.primaryButton()->isEnabled());
    // "Install tmux first" is 18 characters long. Comparing just the start leaves the tooltip free
    // to say more after the reason.
    EXPECT_EQ(screen.primaryButton()->toolTip().left(18), "Install tmux first");
    auto buttons = screen.findChildren<TButton*>();
    EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [](TButton* b) { return b->label() == "Copy Fix"; }));
    EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [](TButton* b) { return b->label() == "Open Terminal"; }));
}

// A window that opens on the setup screen gives the keys to its scroll area: a reader hears the
// screen's name, not a blank.
TEST(SetupScreenView, TheKeysAtOpenAreOnANamedControl) {
    ScreenFixture f;
    SetupScreen screen(*f.store, 1, {}, f.model());
    screen.resize(700, 600);
    screen.show();
    // Keyboard focus belongs to the active window, so without this the application could report no
    // focused widget at all.
    QApplication::setActiveWindow(&screen);
    f.settle();
    auto* scroll = screen.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    scroll->setFocus(Qt::ActiveWindowFocusReason);
    // Asks the application which widget has the keys and does not assume it is the scroll area,
    // because a focus proxy could pass them on. The name is then read from that widget, as a
    // screen reader would do.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(focused);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Set Up This Computer"));
}

TEST(SetupScreenView, FailureSitsUnderItsRowAndRetries) {
    ScreenFixture f;
    auto m = f.model();
    m->setPython(std::optional<std::string>("/usr/bin/python3.12"));
    // The failure carries the row kind it belongs to, and the screen uses that to place it. The
    // run that would normally produce it is not needed here.
    m->setFailure(SetupFailure{Kind::tmux, "tmux broke", "fix it", "brew install tmux"});
    f.store->setWrittenFiles({"/etc/a", "/etc/b"});
    m->setPathHint("/home/ada/bin");
    SetupScreen screen(*f.store, 4, {}, m);
    screen.resize(700, 700);
    f.settle();
    const auto rows = screen.findChildren<QWidget*>(QStringLiteral("setupRow"));
    auto* failure = screen.findChild<QWidget*>(QStringLiteral("setupFailure"));
    ASSERT_TRUE(failure);
    // Checked before indexing. The rows come in the order Python, CLI, tmux, Claude Code, Codex,
    // so index 2 is tmux and index 3 is Claude Code.
    ASSERT_EQ(rows.size(), 5);
    // Below the tmux row and above the Claude Code row.
    const int y = failure->mapTo(&screen, QPoint()).y();
    // Positions are mapped to the screen first, since a widget's own coordinates are relative to
    // its parent and could not be compared across parents.
    EXPECT_GT(y, rows[2]->mapTo(&screen, QPoint()).y());
    EXPECT_LT(y, rows[3]->mapTo(&screen, QPoint()).y());
    EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("cliInstalled")));
    EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("writtenFiles")));
    EXPECT_EQ(screen.primaryButton()->label(), "Set up anyway");

    // grab() renders the widget without it being shown. An image as wide as the 700 set above also
    // relies on a device pixel ratio of 1.
    const QImage image = screen.grab().toImage();
    EXPECT_EQ(image.width(), 700);
    EXPECT_FALSE(image.isNull());
}

TEST(SetupScreenView, BusyRunsBlockCheckAgainAndActivation) {
    ScreenFixture f;
    f.store->setOnboarding(4);
    f.runner->replies["version"] = testing::ok(json(R"({"version":"1.2.0","schema":"tolvane/v1"})"));
    // The runner keeps the init call open until it is released, which stops the run midway and
    // leaves the model busy for as long as the test needs.
    f.runner->held.insert("init");
    auto m = f.model();
    SetupScreen screen(*f.store, 4, {}, m);
    f.settle();
    screen.startSetup();
    f.settle();
    EXPECT_TRUE(m->busy());
    f.settle();
    EXPECT_FALSE(screen.checkAgainButton()->isEnabled());
    // Forgets the calls of the run itself, so that the empty list below speaks only for activation
    // and check-again.
    f.runner->calls.clear();
    // Coming back to the window and asking for a check would both start commands of their own.
    // While a run is busy they must not, or the two would work on the same state at once.
    screen.activated();
    screen.checkAgain();
    f.settle();
    EXPECT_TRUE(f.runner->calls.empty());
    // Lets the waiting run go on from init to its end. Only then is busy cleared and activation
    // allowed to ask the doctor again.
    f.runner->release("init", testing::ok());
    f.settle();
    EXPECT_FALSE(m->busy());
    screen.activated();
    f.settle();
    const auto commands = f.runner->commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "doctor"), commands.end());
}

std::vector<InventoryHost> hostsOf(std::string_view text) {
    return json(text).decode<std::vector<InventoryHost>>().value();
}

TEST(SetupScreenTexts, SignInHostIsTheFirstLocalHost) {
    // A host without a "local" value counts as not local, so box-a is passed over. With two local
    // hosts the first wins. In the last case the first local host has no id, and the answer stays
    // empty and does not move on to mac-2.
    const std::vector<std::pair<std::string_view, std::string>> cases{
        {R"([])", ""},
        {R"([{"id":"box-a","local":false}])", ""},
        {R"([{"id":"box-a"},{"id":"mac-1","local":true},{"id":"mac-2","local":true}])", "mac-1"},
        {R"([{"local":true},{"id":"mac-2","local":true}])", ""},
    };
    for (const auto& [hosts, id] : cases) EXPECT_EQ(SetupScreenText::signInHost(hostsOf(hosts)), id) << hosts;
}

// Runtime rows that passed or warned are the sign-in view of a fake factory; every other row,
// and every row without a factory, stays plain.
struct SignInScreen {
    ScreenFixture f;
    // Grows by one entry per factory call, in call order, so its size tells a kept view from one
    // that was built again.
    std::vector<std::pair<std::string, std::string>> built;  // host, runtime
    // The factory writes to this object, which therefore has to outlive the screen. Without a
    // factory the function is left unset, and the screen falls back to plain rows.
    SetupScreenParts parts(bool withSignIn = true) {
        SetupScreenParts p;
        if (withSignIn) {
            p.signIn = [this](const std::string& host, const std::string& runtime, QWidget* parent) {
                built.emplace_back(host, runtime);
                // A line edit can hold typed text, which later shows whether the same widget is
                // still there.
                auto* view = new QLineEdit(parent);
                view->setObjectName(QString::fromStdString("signIn-" + runtime));
                return view;
            };
        }
        return p;
    }
    void checks(std::string_view text) { f.store->setDoctorChecks(json(text).decode<std::vector<Check>>().value()); }
    std::shared_ptr<SetupModel> model() {
        auto m = f.model();
        m->setPython(std::optional<std::string>("/usr/bin/python3.12"));
        return m;
    }
};

// Codex is installed but its login check fails, which gives a warned row, while Claude Code
// passes. Both states offer a sign-in, so this one list covers the two kinds of row.
constexpr std::string_view bothRuntimesReady = R"([{"id":"runtime.claude","level":"pass"},
    {"id":"runtime.claude.login","level":"pass"},{"id":"runtime.codex","level":"pass"},
    {"id":"runtime.codex.login","level":"fail"}])";

TEST(SetupScreenView, RuntimeRowsThatPassOrWarnSignIn) {
    struct Case {
        const char* name;
        int step;
        std::string_view checks;
        bool factory;
        std::vector<std::string> signIns;
        // A sign-in view takes the place of its plain row, so the numbers add up to five when
        // nothing is hidden: two views leave 3 plain rows, one view leaves 4. With only tmux left,
        // the passed rows are folded away and just the tmux row is plain.
        int plainRows;
    };
    const std::vector<Case> cases{
        {"pass and warn", 4, bothRuntimesReady, true, {"claude", "codex"}, 3},
        {"no factory", 4, bothRuntimesReady, false, {}, 5},
        {"not installed",
         4,
         R"([{"id":"runtime.claude","level":"pass"},{"id":"runtime.codex","level":"fail"}])",
         true,
         {"claude"},
         4},
        {"not checked yet", 4, R"([])", true, {}, 5},
        // Only tmux left hides the passed Claude Code row; the warned Codex row still signs in.
        {"only tmux left",
         3,
         R"([{"id":"tmux.missing","level":"fail"},{"id":"runtime.claude","level":"pass"},
            {"id":"runtime.claude.login","level":"pass"},{"id":"runtime.codex","level":"pass"},
            {"id":"runtime.codex.login","level":"fail"}])",
         true,
         {"codex"},
         1},
    };
    for (const Case& c : cases) {
        SignInScreen s;
        s.f.store->setCliVersion("1.2.0");
        // The first host is not local, so an expected host of mac-1 shows that the screen picks by
        // that flag and not by position.
        s.f.store->setInventory(hostsOf(R"([{"id":"box-a"},{"id":"mac-1","local":true}])"));
        s.checks(c.checks);
        SetupScreen screen(*s.f.store, c.step, s.parts(c.factory), s.model());
        s.f.settle();
        std::vector<std::pair<std::string, std::string>> expected;
        for (const std::string& runtime : c.signIns) {
            expected.emplace_back("mac-1", runtime);
            EXPECT_TRUE(screen.findChild<QLineEdit*>(QString::fromStdString("signIn-" + runtime))) << c.name;
        }
        // Compares the whole list, so a view built twice or in another order fails as well as a
        // missing one.
        EXPECT_EQ(s.built, expected) << c.name;
        EXPECT_EQ(screen.findChildren<QWidget*>(QStringLiteral("setupRow")).size(), c.plainRows) << c.name;
    }
}

// A refresh of the screen keeps the sign-in view it built, shown all along, so a return code
// being typed survives; a new local host or a row that stops passing replaces or drops it.
TEST(SetupScreenView, RebuildsKeepTheSignInView) {
    // Counts hide events on the watched view. Returning false lets each event go on to the widget,
    // so watching does not change its behaviour.
    struct HideCounter : QObject {
        int hides = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Hide) ++hides;
            return false;
        }
    } counter;
    SignInScreen s;
    s.f.store->setInventory(hostsOf(R"([{"id":"mac-1","local":true}])"));
    s.checks(bothRuntimesReady);
    auto m = s.model();
    SetupScreen screen(*s.f.store, 4, s.parts(), m);
    screen.resize(700, 700);
    screen.show();
    s.f.settle();
    // A QPointer turns null when its widget is deleted, which makes it possible to ask later
    // whether the view survived.
    QPointer<QLineEdit> claude = screen.findChild<QLineEdit*>(QStringLiteral("signIn-claude"));
    ASSERT_TRUE(claude);
    claude->installEventFilter(&counter);
    claude->setText(QStringLiteral("typed code"));

    // Three separate reasons to refresh: a path hint, a file list and a new inventory. The
    // inventory gains a host in front, but the first local one is still mac-1, so the view stays
    // valid.
    m->setPathHint("/home/ada/bin");
    s.f.store->setWrittenFiles({"/etc/a"});
    s.f.store->setInventory(hostsOf(R"([{"id":"box-a"},{"id":"mac-1","local":true}])"));
    s.f.settle();
    // Widgets dropped with deleteLater would still look alive after settle(). Sending the deferred
    // deletes now makes the check on the pointer meaningful.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(claude);
    EXPECT_EQ(screen.findChild<QLineEdit*>(QStringLiteral("signIn-claude")), claude.data());
    EXPECT_EQ(claude->text(), "typed code");
    EXPECT_TRUE(claude->isVisible());
    // A view that was hidden and shown again would pass the visibility check above, yet could lose
    // the focus and disturb the typing. This count catches that.
    EXPECT_EQ(counter.hides, 0);
    // One call for Claude Code and one for Codex, both from the first build.
    EXPECT_EQ(s.built.size(), 2u);
    EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("cliInstalled")));

    // Two changes at once: the local host is now mac-2, which makes the Claude Code view outdated,
    // and Codex is no longer installed, which takes its view away.
    s.f.store->setInventory(hostsOf(R"([{"id":"mac-2","local":true}])"));
    s.checks(R"([{"id":"runtime.claude","level":"pass"},{"id":"runtime.claude.login","level":"pass"},
        {"id":"runtime.codex","level":"fail"}])");
    s.f.settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(claude);
    EXPECT_FALSE(screen.findChild<QLineEdit*>(QStringLiteral("signIn-codex")));
    // The two calls from the first build plus one for Claude Code on the new host. Codex adds
    // none, and its row returns as a plain one, which gives 4 plain rows.
    ASSERT_EQ(s.built.size(), 3u);
    EXPECT_EQ(s.built.back(), (std::pair<std::string, std::string>{"mac-2", "claude"}));
    EXPECT_EQ(screen.findChildren<QWidget*>(QStringLiteral("setupRow")).size(), 4);
}

// "Choose Python…" runs the chosen file off the main thread; one that is no Python 3.12
// leaves the row at "not found" and nothing chosen.
TEST(SetupScreenView, ChoosingAnInterpreterThatIsNotPython) {
    ScreenFixture f;
    auto m = f.model();
    m->setPython(std::optional<std::string>("/usr/bin/python3.12"));
    SetupScreenParts parts;
    // Stands in for the file dialog. /bin/true exits with success but prints nothing, so a good
    // exit code alone must not be accepted as a Python.
    parts.choosePythonFile = [](QWidget*) { return std::optional<QString>(QStringLiteral("/bin/true")); };
    SetupScreen screen(*f.store, 1, parts, m);
    screen.choosePython();
    // The value is nested: the outer optional says whether there is a result at all, the inner one
    // holds the path, and an empty path means not found. The path set above is not empty, so this
    // starts out false and turns true only through the check.
    auto checked = [&] { return m->python() && *m->python() && (*m->python())->empty(); };
    // The check runs beside the main thread, so events are pumped until its result arrives, for at
    // most 500 times 10 ms, about 5 s.
    for (int i = 0; i < 500 && !checked(); ++i) {
        QCoreApplication::processEvents();
        usleep(10'000);
    }
    ASSERT_TRUE(checked());
    EXPECT_FALSE(m->chosenPython());
    EXPECT_EQ(m->pythonRow(1).status, "not found");
}

}  // namespace
}  // namespace tolvane
