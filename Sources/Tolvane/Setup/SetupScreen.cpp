/*
 * Draws the first-run setup page and lets the operator run, repeat or unblock its checks. The
 * model turns its own state, the store and the current step into rows; a rebuild turns those rows
 * into fresh widgets, keeping just the sign-in views that still fit. Signals from the model, the
 * store and the zoom level queue the next rebuild, so state flows one way and handlers need not
 * patch widgets. Buttons and key chords start coroutines that share ownership of the model and may
 * finish after the screen is gone. They hold the store by reference, so the store must outlive
 * them.
 */
#include "Tolvane/Setup/SetupScreen.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Setup/CheckList.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

using Kind = SetupRow::Kind;
using State = SetupRowState;

const QString pythonDownloads = QStringLiteral("https://www.python.org/downloads/");

// The result points into the vector passed in, so it holds only while that vector lives unchanged.
// Null means no row of that kind.
const SetupRow* first(const std::vector<SetupRow>& rows, Kind kind) {
    for (const SetupRow& r : rows) {
        if (r.kind == kind) return &r;
    }
    return nullptr;
}

// A missing row counts as not being in the state, so callers need no null check of their own.
bool in(const std::vector<SetupRow>& rows, Kind kind, State state) {
    const SetupRow* r = first(rows, kind);
    return r && r->state == state;
}

// Gives the state as the word that CheckMark takes. A state added to the enum needs a case here,
// or it falls through to an empty string.
QString grade(State state) {
    switch (state) {
    case State::pending: return QStringLiteral("pending");
    case State::running: return QStringLiteral("running");
    case State::pass: return QStringLiteral("pass");
    case State::warn: return QStringLiteral("warn");
    case State::fail: return QStringLiteral("fail");
    }
    return {};
}

P::TokenName titleColor(State state) { return state == State::pending ? P::TokenName::text2 : P::TokenName::text; }

// Failure alone gets the bad colour; a warning is told apart from the quieter states just by a
// different text tone.
P::TokenName statusColor(State state) {
    if (state == State::fail) return P::TokenName::badFg;
    if (state == State::warn) return P::TokenName::text2;
    return P::TokenName::text3;
}

// The status column: the full status when it fits, else the narrow form.
class SetupStatus : public TText {
public:
    // The base class is built before row_, so it reads row while it is still whole; the move into
    // row_ comes after.
    SetupStatus(SetupRow row, QWidget* parent)
        : TText(q(row.status), TType::caption, statusColor(row.state), 1, parent), row_(std::move(row)) {
        setElideMode(Qt::ElideMiddle);
        setAlignmentCentered();
    }

protected:
    // Measures the full status against the new width each time, so a column that grows again gets
    // its full text back. The text is set only when it differs, which avoids needless layout work
    // while a window is being dragged.
    void resizeEvent(QResizeEvent* event) override {
        TText::resizeEvent(event);
        const QString full = q(row_.status);
        const QFontMetricsF metrics(font());
        const QString shown = metrics.horizontalAdvance(full) <= width() ? full : SetupScreenText::narrowStatus(row_);
        if (shown != text()) setText(shown);
    }

private:
    SetupRow row_;
};

// Builds one line of mark, title, optional info button, status and action. It copies what it needs
// out of the row, since the widgets outlive the row vector of the rebuild that made them.
QWidget* rowView(const SetupRow& row, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("setupRow"));
    view->setMinimumHeight(28);
    const double zf = z();
    auto* line = new QHBoxLayout(view);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(int(8 * zf));
    auto* mark = new CheckMark(grade(row.state), view);
    mark->setFixedWidth(16);
    line->addWidget(mark);
    auto* title = new TText(SetupScreenText::title(row.kind), TType::body, titleColor(row.state), 1, view);
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    line->addWidget(title);
    if (row.info) {
        Info::Options options;
        options.code = row.code ? std::optional<QString>(q(*row.code)) : std::nullopt;
        options.size = InfoSize::sm;
        line->addWidget(new Info(q(*row.info), options, view));
    }
    auto* status = new SetupStatus(row, view);
    status->setObjectName(QStringLiteral("setupStatus"));
    // The stretch gives the status all the width left over by the other parts, and that width
    // decides between its full and narrow text.
    line->addWidget(status, 1);
    auto* action = new QWidget(view);
    // The action cell keeps this minimum size even without a button, so the statuses of rows with
    // and without an action end near the same edge.
    action->setMinimumSize(80, 24);
    auto* actionBox = new QHBoxLayout(action);
    actionBox->setContentsMargins(0, 0, 0, 0);
    actionBox->addStretch(1);
    if (row.kind == Kind::python && row.state == State::fail) {
        actionBox->addWidget(new TButton(
            QStringLiteral("Get Python"),
            {.kind = TButtonKind::secondary,
             .size = TButtonSize::sm,
             .help = QStringLiteral("Open ") + pythonDownloads},
            [] { QDesktopServices::openUrl(QUrl(pythonDownloads)); }, action));
    } else if (row.kind == Kind::tmux && row.state == State::fail) {
        // Captured by value in the click handler, because the row is gone by the time the button
        // is pressed. Without a code the tooltip is empty and a click leaves the clipboard alone.
        const QString code = row.code ? q(*row.code) : QString();
        actionBox->addWidget(new TButton(
            QStringLiteral("Copy Fix"), {.kind = TButtonKind::secondary, .size = TButtonSize::sm, .help = code},
            [code] {
                if (!code.isEmpty()) copyPlainText(code);
            },
            action));
    }
    line->addWidget(action);
    // Carries the full status, so a screen reader hears all of it even when the column shows the
    // narrow form.
    view->setAccessibleName(SetupScreenText::title(row.kind) + QStringLiteral(", ") + q(row.status));
    return view;
}

}  // namespace

namespace SetupScreenText {

QString subtitle(int step) {
    if (step < 3) return QStringLiteral("Install and check this computer, then start your first agent.");
    if (step == 3) return QStringLiteral("tmux is missing; everything else is ready.");
    return QStringLiteral("Check this computer, then start your first agent.");
}

QString title(Kind kind) {
    switch (kind) {
    case Kind::python: return QStringLiteral("Python 3.12");
    case Kind::cli: return QStringLiteral("tolvane CLI");
    case Kind::tmux: return QStringLiteral("tmux 3.2+");
    case Kind::claude: return QStringLiteral("Claude Code");
    case Kind::codex: return QStringLiteral("Codex");
    }
    return {};
}

// Steps below 3 still have the tool to install, with step 2 worded as an update. From step 3 on,
// the label depends on the two agent rows: if both are pending it reads "Set up anyway", and once
// either has moved on it reads "Set up". The other rows count as satisfied in the test, so they do
// not affect it.
QString primaryLabel(int step, const std::vector<SetupRow>& rows) {
    if (step == 2) return QStringLiteral("Update and set up");
    if (step < 3) return QStringLiteral("Install and set up");
    const bool allPending = std::all_of(rows.begin(), rows.end(), [](const SetupRow& r) {
        return (r.kind != Kind::claude && r.kind != Kind::codex) || r.state == State::pending;
    });
    return allPending ? QStringLiteral("Set up anyway") : QStringLiteral("Set up");
}

// Gives the reason the primary button is disabled, or nothing when setup may start. The first
// match wins: with the application still to be moved and tmux missing, the operator is told to
// move the application first.
std::optional<QString> primaryBlock(const SetupModel& model, const std::vector<SetupRow>& rows) {
    if (model.needsAppMove()) return QStringLiteral("Move Tolvane to Applications first");
    if (in(rows, Kind::python, State::fail)) return QStringLiteral("Install Python 3.12 or newer first");
    if (in(rows, Kind::python, State::running)) return QStringLiteral("Looking for Python…");
    if (in(rows, Kind::tmux, State::fail)) return QStringLiteral("Install tmux first");
    // Tells this failure from other failures of the same row by its exact status text, so that
    // wording must stay the same here and where the model sets it. Other failures of this row do
    // not block, which leaves setup free to be tried again.
    if (const SetupRow* cli = first(rows, Kind::cli); cli && cli->state == State::fail && cli->status == "not bundled")
        return QStringLiteral("Reopen a complete Tolvane app");
    return std::nullopt;
}

// True at step 3 with exactly one failed row. The page then folds its passed rows into one summary
// line; with no failure or with two, it keeps the full list.
bool onlyTmuxLeft(int step, const std::vector<SetupRow>& rows) {
    return step == 3 &&
           std::count_if(rows.begin(), rows.end(), [](const SetupRow& r) { return r.state == State::fail; }) == 1;
}

// Prefers the short status the model supplies. Otherwise it cuts the leading "installed · ", so
// "installed · 3.4" becomes "3.4"; a status without that prefix comes back whole. The cut counts
// bytes of the same prefix text, so the two-byte dot is removed intact.
QString narrowStatus(const SetupRow& row) {
    if (row.shortStatus) return q(*row.shortStatus);
    const std::string prefix = "installed · ";
    return q(row.status.starts_with(prefix) ? row.status.substr(prefix.size()) : row.status);
}

// Takes the first host marked local; a host whose flag is unset does not match. The result is
// empty when there is no local host or when it has no id.
std::string signInHost(const std::vector<InventoryHost>& inventory) {
    for (const InventoryHost& host : inventory) {
        if (host.local == true) return host.id.value_or("");
    }
    return {};
}

// A sign-in view replaces the plain row once the runtime has passed or warned; while pending,
// running or failed it keeps the plain row.
bool showsSignIn(const SetupRow& row) {
    return (row.kind == Kind::claude || row.kind == Kind::codex) &&
           (row.state == State::pass || row.state == State::warn);
}

}  // namespace SetupScreenText

SetupScreen::SetupScreen(TolvaneStore& store, int step, SetupScreenParts parts, std::shared_ptr<SetupModel> model,
                         QWidget* parent)
    : QWidget(parent), store_(store), step_(step), parts_(std::move(parts)), model_(std::move(model)) {
    if (!model_) {
        // A store in mock mode (a preview, a demo) keeps the setup from probing this machine.
        Environment env = processEnvironment();
        if (store_.mock()) env["TOLVANE_MOCK"] = "1";
        model_ = std::make_shared<SetupModel>(env);
    }
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, tokenColor(P::TokenName::canvas));
    setPalette(pal);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // It takes the keys when the window opens on this screen: a reader names it by the screen.
    scroll->setAccessibleName(QStringLiteral("Set Up This Computer"));
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    column_ = new QVBoxLayout(page);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    connect(model_.get(), &SetupModel::changed, this, &SetupScreen::scheduleRebuild);
    // Rebuilds only for these store fields, so other store traffic does not redraw the page. An
    // onboarding change here redraws with the step already held; the step itself moves through
    // setStep.
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field f) {
        using F = TolvaneStore::Field;
        if (f == F::onboarding || f == F::writtenFiles || f == F::doctorChecks || f == F::cliVersion ||
            f == F::inventory)
            scheduleRebuild();
    });
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &SetupScreen::scheduleRebuild);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Coming back to the application is a likely moment for something to have changed, such as
        // a tool just installed in a terminal.
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) activated();
        });
    }
    // The first build runs before the probe so the page is there while checks are under way. A
    // QCoro task starts at once and carries on after its returned Task is dropped, so the result
    // needs no keeping.
    rebuild();
    probeSetup(model_, store_, step_);
}

// The screen's probes answer only the screen: a closing screen ends them rather than letting
// the application wait for their interpreters at exit.
SetupScreen::~SetupScreen() { model_->cancelProbes(); }

// An unchanged step returns early, so repeated calls neither redraw nor start another probe. A new
// step is drawn from what is already known and then probed.
void SetupScreen::setStep(int step) {
    if (step == step_) return;
    step_ = step;
    rebuild();
    probeSetup(model_, store_, step_);
}

std::vector<SetupRow> SetupScreen::rows() const { return model_->rows(store_, step_); }

// Folds a burst of changes into one rebuild on the next turn of the event loop. That delay also
// keeps a button from being replaced in the middle of its own click. The timer is tied to this
// screen, so a queued rebuild is dropped if the screen goes first.
void SetupScreen::scheduleRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change signalled during it can queue another pass.
        rebuildQueued_ = false;
        rebuild();
    });
}

// Reached from the button and from its key chord. Testing the button's enabled state here makes
// the chord obey the same block reason and busy state as a click.
void SetupScreen::startSetup() {
    if (!primary_ || !primary_->isEnabled()) return;
    runSetup(model_, store_, step_);
}

void SetupScreen::checkAgain() {
    if (model_->busy()) return;
    checkAgainTask(model_, this, store_, step_);
}

// Forgets the earlier findings, relaunches the store, then probes for the step that results. The
// screen may be destroyed during the wait, so after it only the arguments are used and self is
// tested first.
QCoro::Task<void> SetupScreen::checkAgainTask(std::shared_ptr<SetupModel> model, QPointer<SetupScreen> self,
                                              TolvaneStore& store, int step) {
    // Clears the outer optional, meaning not looked for yet. A present but empty value would
    // instead mean that the search found no interpreter.
    model->setPython(std::nullopt);
    model->setRuntimesProbed(false);
    co_await store.launch();
    // The launch can move the step. Started at step 1 with the store now reporting 3, the probe
    // runs for 3; with nothing reported it takes the screen's current step, or the starting step
    // if the screen is gone.
    const int now = store.onboarding().value_or(self ? self->step_ : step);
    co_await model->probe(store, now);
}

// Uses the supplied chooser when there is one, else the system file dialog. Cancelling the dialog
// yields an empty name, which leaves path unset and the current interpreter as it was.
void SetupScreen::choosePython() {
    if (model_->mock()) return;
    std::optional<QString> path;
    if (parts_.choosePythonFile) {
        path = parts_.choosePythonFile(this);
    } else {
        const QString file =
            QFileDialog::getOpenFileName(nullptr, QStringLiteral("Choose Python"), QString(), QString());
        if (!file.isEmpty()) path = file;
    }
    if (!path) return;
    choosePythonTask(model_, path->toStdString());
}

QCoro::Task<void> SetupScreen::choosePythonTask(std::shared_ptr<SetupModel> model, std::string path) {
    co_await model->choosePython(std::move(path));
}

// Relaunches the store without probing; what changes in it reaches the page through the store's
// signal. A running setup is left undisturbed, and mock mode does nothing.
void SetupScreen::activated() {
    if (model_->busy() || model_->mock()) return;
    QCoro::connect(store_.launch(), this, [] {});
}

// Empties the body for a rebuild but keeps the sign-in rows in it: moving them to another
// parent would hide them, and a hidden row drops its typed return code.
void SetupScreen::clearBody() {
    if (!body_) {
        body_ = new QWidget;
        // 520 of content plus the 20 margin that rebuild puts on each side.
        body_->setMaximumWidth(520 + 40);
        column_->addWidget(body_, 0, Qt::AlignTop | Qt::AlignLeft);
        return;
    }
    // A widget can hold only one layout, so the old one must go before rebuild installs the next.
    // Deleting a layout leaves its widgets in place, hence the loop below.
    delete body_->layout();
    for (QWidget* child : body_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const bool kept = std::any_of(signIns_.begin(), signIns_.end(),
                                      [child](const auto& entry) { return entry.second.view == child; });
        if (kept) continue;
        // Hidden at once because deletion waits for the event loop; otherwise old and new widgets
        // would show together until then.
        child->hide();
        child->deleteLater();
    }
}

// The row's sign-in view from the last build when it is for the same host, else a new one.
QWidget* SetupScreen::signInView(const SetupRow& row, std::map<std::string, SignInSlot>& kept) {
    const std::string runtime = row.kind == Kind::claude ? "claude" : "codex";
    const std::string host = SetupScreenText::signInHost(store_.inventory());
    auto last = signIns_.find(runtime);
    if (last != signIns_.end() && last->second.view && last->second.host == host) {
        kept[runtime] = last->second;
        signIns_.erase(last);
    } else {
        kept[runtime] = {host, parts_.signIn(host, runtime, body_)};
    }
    return kept[runtime].view;
}

// The model must hold a failure when this is called, as it is dereferenced untested; addChecks
// tests for it first.
QWidget* SetupScreen::failureBox() {
    const SetupFailure& f = *model_->failure();
    ErrorBlockContent content;
    content.message = q(f.message);
    if (f.hint) content.hint = q(*f.hint);
    if (f.command) content.command = q(*f.command);
    // Captures the model, store and step rather than the screen, so a retry that outlasts this
    // page still has what it needs.
    content.retry = [model = model_, &store = store_, step = step_] { runSetup(model, store, step); };
    auto* block = new ErrorBlock(content, body_);
    block->setObjectName(QStringLiteral("setupFailure"));
    return block;
}

QLayout* SetupScreen::passedLine(const std::vector<SetupRow>& rows) {
    const auto passed =
        std::count_if(rows.begin(), rows.end(), [](const SetupRow& r) { return r.state == State::pass; });
    auto* line = new QHBoxLayout;
    line->setSpacing(int(8 * z()));
    auto* mark = new CheckMark(QStringLiteral("pass"), body_);
    mark->setFixedWidth(16);
    line->addWidget(mark);
    auto* text =
        new TText(QString::number(passed) + (passed == 1 ? QStringLiteral(" check") : QStringLiteral(" checks")) +
                      QStringLiteral(" passed"),
                  TType::small, P::TokenName::okFg, 1, body_);
    text->setObjectName(QStringLiteral("passedLine"));
    line->addWidget(text, 1);
    return line;
}

// Lays out the rows in order, each as a sign-in view or a plain line, with the failure box
// directly under the row it belongs to.
void SetupScreen::addChecks(QVBoxLayout* column, const std::vector<SetupRow>& rows) {
    const double zf = z();
    const bool onlyTmux = SetupScreenText::onlyTmuxLeft(step_, rows);
    // Collects the sign-in views used in this pass. It must be filled before the clean-up below,
    // which removes everything not moved into it.
    std::map<std::string, SignInSlot> kept;
    auto* checks = new QVBoxLayout;
    checks->setSpacing(0);
    for (const SetupRow& row : rows) {
        if (onlyTmux && row.state == State::pass) continue;
        QWidget* signIn = parts_.signIn && SetupScreenText::showsSignIn(row) ? signInView(row, kept) : nullptr;
        if (signIn) {
            checks->addSpacing(int(4 * zf));
            checks->addWidget(signIn);
            checks->addSpacing(int(4 * zf));
        } else {
            checks->addWidget(rowView(row, body_));
        }
        if (model_->failure() && model_->failure()->row == row.kind) {
            checks->addSpacing(int(8 * zf));
            checks->addWidget(failureBox());
            checks->addSpacing(int(8 * zf));
        }
    }
    if (onlyTmux) checks->addLayout(passedLine(rows));
    column->addLayout(checks);
    // Rows no longer shown as sign-in views, or built for another host, go.
    for (auto& [runtime, slot] : signIns_) {
        if (!slot.view) continue;
        slot.view->hide();
        slot.view->deleteLater();
    }
    // From here signIns_ lists just the views now on the page, and the next clearBody relies on it
    // to decide which children to spare.
    signIns_ = std::move(kept);
}

// Rebuilds the whole body from current state. The old layout must be cleared first, and the rows
// are read once so that the list, the block reason and the button label all agree.
void SetupScreen::rebuild() {
    clearBody();
    const double zf = z();
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(20, 20, 20, int(24 * zf));
    column->setSpacing(int(20 * zf));
    const std::vector<SetupRow> rows = this->rows();

    auto* heading = new QVBoxLayout;
    heading->setSpacing(int(8 * zf));
    if (parts_.mark) heading->addWidget(parts_.mark(body_));
    auto* title = new TText(QStringLiteral("Set Up This Computer"), TType::display, P::TokenName::text, 1, body_);
    title->setObjectName(QStringLiteral("setupTitle"));
    heading->addWidget(title);
    auto* subtitle = new TText(SetupScreenText::subtitle(step_), TType::body, P::TokenName::text2, 2, body_);
    subtitle->setObjectName(QStringLiteral("setupSubtitle"));
    heading->addWidget(subtitle);
    column->addLayout(heading);

    if (model_->needsAppMove()) {
        TBannerContent banner;
        banner.tone = Tone::info;
        banner.text = QStringLiteral("Move Tolvane to Applications");
        banner.info = QStringLiteral(
            "Drag Tolvane to Applications, then reopen it there to finish setup. macOS cannot keep the tmux helper "
            "running from a disk image or a temporary app location.");
        auto* view = new TBanner(banner, body_);
        view->setObjectName(QStringLiteral("moveBanner"));
        column->addWidget(view);
    }

    addChecks(column, rows);

    const std::optional<QString> block = SetupScreenText::primaryBlock(*model_, rows);
    const QString label = SetupScreenText::primaryLabel(step_, rows);
    auto* actions = new QVBoxLayout;
    actions->setSpacing(int(12 * zf));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(int(8 * zf));
    const QString primaryKey = QStringLiteral("⌘⏎");
    primary_ = new TButton(
        label,
        {.kind = TButtonKind::primary,
         .size = TButtonSize::md,
         .key = primaryKey,
         .loading = model_->busy(),
         .help = block ? *block : label + QStringLiteral("  ") + primaryKey},
        [this] { startSetup(); }, body_);
    // Both conditions are fixed at build time; a change in the model or the store queues a rebuild
    // that works them out again.
    primary_->setEnabled(!block && !model_->busy());
    ChordDispatcher::shared().claim(primary_, primaryKey, ChordPriority::block, [this] { startSetup(); });
    buttons->addWidget(primary_);
    const auto reconnect = Shortcuts::keyText(ShortcutID::reconnect);
    checkAgain_ = new TButton(
        QStringLiteral("Check Again"),
        {.kind = TButtonKind::secondary,
         .size = TButtonSize::md,
         .help = KeyCap::help(QStringLiteral("Check again"), reconnect)},
        [this] { checkAgain(); }, body_);
    checkAgain_->setEnabled(!model_->busy());
    // The shortcut may have no key assigned; the button then works by click alone.
    if (reconnect)
        ChordDispatcher::shared().claim(checkAgain_, *reconnect, ChordPriority::block, [this] { checkAgain(); });
    buttons->addWidget(checkAgain_);
    if (in(rows, Kind::python, State::fail)) {
        buttons->addWidget(new TButton(
            QStringLiteral("Choose Python…"),
            {.kind = TButtonKind::secondary,
             .size = TButtonSize::md,
             .help = QStringLiteral("Choose a Python 3.12 or newer executable")},
            [this] { choosePython(); }, body_));
    }
    buttons->addStretch(1);
    actions->addLayout(buttons);
    // Python and tmux failures can be cured from a terminal, so their reason is spelled out beside
    // a link to one. Other blocks show their reason only as the button's tooltip.
    if (block && (in(rows, Kind::python, State::fail) || in(rows, Kind::tmux, State::fail))) {
        auto* line = new QHBoxLayout;
        line->setSpacing(int(8 * zf));
        auto* reason = new TText(*block, TType::caption, P::TokenName::text2, 2, body_);
        reason->setObjectName(QStringLiteral("blockReason"));
        line->addWidget(reason);
        line->addWidget(new TButton(
            QStringLiteral("Open Terminal"),
            {.kind = TButtonKind::link,
             .size = TButtonSize::md,
             .help = QStringLiteral("Opens Terminal to run the copied fix")},
            [this] {
                if (model_->mock()) return;
                if (parts_.openTerminal) parts_.openTerminal();
            },
            body_));
        line->addStretch(1);
        actions->addLayout(line);
    }
    column->addLayout(actions);

    if (model_->pathHint()) {
        TLabel::Options options;
        options.info = QStringLiteral("Add this directory to your shell's PATH: ") + q(*model_->pathHint());
        options.style = TType::captionMedium;
        auto* note = new TLabel(QStringLiteral("CLI installed"), options, body_);
        note->setObjectName(QStringLiteral("cliInstalled"));
        column->addWidget(note);
    }
    if (!store_.writtenFiles().empty()) {
        auto* list = new QWidget;
        auto* paths = new QVBoxLayout(list);
        paths->setContentsMargins(0, int(4 * zf), 0, int(4 * zf));
        paths->setSpacing(int(4 * zf));
        for (const std::string& path : store_.writtenFiles()) {
            auto* text = new TText(q(path), TType::monoCaption, P::TokenName::text2, 1, list);
            text->setElideMode(Qt::ElideMiddle);
            paths->addWidget(text);
        }
        auto* files = new TDisclosure(QStringLiteral("Files written outside ~/.tolvane"),
                                      int(store_.writtenFiles().size()), model_->filesOpen(), list, 40 * zf, body_);
        files->setObjectName(QStringLiteral("writtenFiles"));
        // Whether the list is open is stored in the model, because this widget is thrown away at
        // the next rebuild and would otherwise come back closed.
        connect(files, &TDisclosure::expandedChanged, this, [model = model_](bool on) { model->setFilesOpen(on); });
        column->addWidget(files);
    }
    column->addStretch(1);
    body_->show();
    // The body stays shown across rebuilds, so nothing else lays out a screen not yet on screen.
    column->activate();
}

}  // namespace tolvane

#include "moc_SetupScreen.cpp"
