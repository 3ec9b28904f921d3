/*
 * Draws the sign-in state of one runtime on one host and drives an attempt from start to finish; a
 * second widget lists such rows for a whole host. Buttons start coroutines on the model, the
 * model's change signal leads to `refresh`, and that opens a newly arrived URL, decides about
 * polling and rebuilds the row. Polling is a chain of single waits: a reply changes the model,
 * which lets `follow` schedule the next one. Nearly everything visible is thrown away at each
 * rebuild, so lasting state lives in members and in the model; the line for the pasted code is the
 * one part kept.
 */
#include "Tolvane/Hosts/RuntimeSignInView.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/RuntimeSignInModel.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Runs a task that nobody waits for. The task is moved into this coroutine's frame, which keeps it
// alive until it has finished.
QCoro::Task<void> signInRun(QCoro::Task<void> task) { co_await std::move(task); }

QHBoxLayout* signInLine(QWidget* owner) {
    auto* line = new QHBoxLayout(owner);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(int(8 * z()));
    return line;
}

// Spacing is given unzoomed and scaled here, with the fraction cut off: 8 at a zoom of 1.2 gives 9
// pixels. The widget has no parent until the caller puts it in a layout.
QWidget* signInColumn(double spacing) {
    auto* widget = new QWidget;
    auto* box = new QVBoxLayout(widget);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(spacing * z()));
    return widget;
}

// The same command as text, quoted for a shell, to show beside an error.
QString signInCommandLine(const std::vector<std::string>& args, const std::optional<std::string>& host) {
    return q("tolvane " + Shell::join(CLIArgs::full(args, host)));
}

// An empty host name stands for this computer, so the command line is then built without a host.
std::optional<std::string> hostOrNone(const std::string& host) {
    return host.empty() ? std::nullopt : std::optional(host);
}

}  // namespace

// Returns a reference to one process-wide function, so assigning to it changes how every row opens
// pages.
std::function<void(const QUrl&)>& RuntimeSignInView::openURL() {
    static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return open;
}

// Only a letter that comes first or right after white space is raised, and the rest is lowered:
// "my-agent CLI" becomes "My-agent Cli". A leading digit uses up the start of its word, so "4o"
// stays "4o".
std::string RuntimeSignInView::runtimeName(const std::string& runtime) {
    if (runtime == "claude") return "Claude Code";
    QString name = q(runtime).toLower();
    bool start = true;
    for (QChar& c : name) {
        if (start && c.isLetter()) c = c.toUpper();
        start = c.isSpace();
    }
    return name.toStdString();
}

RuntimeSignInView::RuntimeSignInView(TolvaneStore& store, std::string host, std::string runtime,
                                     RuntimeSignInRowOptions options, QWidget* parent)
    : QWidget(parent),
      store_(store),
      host_(std::move(host)),
      runtime_(std::move(runtime)),
      options_(std::move(options)),
      model_(store.runtimeSignIn(host_, runtime_)),
      box_(new QVBoxLayout(this)) {
    box_->setContentsMargins(0, 0, 0, 0);
    // Queued, so `refresh` runs after the code that emitted the signal has returned. `rebuild`
    // deletes the row's buttons, and a direct call could delete the one whose click is still being
    // handled.
    connect(model_.get(), &RuntimeSignInModel::changed, this, &RuntimeSignInView::refresh, Qt::QueuedConnection);
    // A URL the model already has counts as seen; otherwise the first refresh would take it for a
    // new arrival and might open the browser.
    if (model_->snapshot()) lastURL_ = model_->snapshot()->url;
    rebuild();
}

RuntimeSignInView::~RuntimeSignInView() = default;

// The time this row recorded wins over the one in the options, which serves only until a time has
// been recorded.
std::optional<double> RuntimeSignInView::since() const {
    return firstBlockedSince_ ? firstBlockedSince_ : options_.blockedSince;
}

// Names the block a row is about, for example "box-a|codex|s1|f1". The block time is left out on
// purpose of comparison: a change of `blockedSince` alone keeps the recorded time.
std::string RuntimeSignInView::blockIdentity() const {
    return host_ + "|" + runtime_ + "|" + options_.target.value_or("") + "|" + options_.blockedFingerprint.value_or("");
}

void RuntimeSignInView::setOptions(RuntimeSignInRowOptions options) {
    // Taken before the options are replaced, as the identity is computed from them.
    const std::string before = blockIdentity();
    options_ = std::move(options);
    if (blockIdentity() != before) firstBlockedSince_ = options_.blockedSince.value_or(store_.clock().now());
    rebuild();
}

void RuntimeSignInView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A repeated show event without a hide in between must not start a second check.
    if (shown_) return;
    shown_ = true;
    // The block time is fixed at the first show and survives hiding, so showing the row again does
    // not move it forward.
    if (options_.loginBlocked && !firstBlockedSince_)
        firstBlockedSince_ = options_.blockedSince.value_or(store_.clock().now());
    // A model that already has a snapshot is not asked again; if its attempt is active, `follow`
    // takes up the polling.
    if (!model_->snapshot()) signInRun(model_->recheck(store_.cli()));
    follow();
}

void RuntimeSignInView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    shown_ = false;
    stopPolling();
    // A pasted code does not outlive the row.
    returnCode_.clear();
    if (field_) field_->setText({});
}

// Compares the URL with the last one seen, so a status reply that repeats it opens nothing. A URL
// that disappears and comes back counts as new.
void RuntimeSignInView::refresh() {
    const auto& snapshot = model_->snapshot();
    const std::optional<std::string> url = snapshot ? snapshot->url : std::nullopt;
    if (url != lastURL_) {
        lastURL_ = url;
        if (model_->openOnArrival() && snapshot && browserURL(*snapshot)) openBrowser();
    }
    follow();
    rebuild();
}

// Keeps a poll two seconds out while an attempt is active, the row is shown and the model is
// idle, so each status check comes two seconds after the last reply; an attempt that ends
// signed in asks the feed for fresh frames.
void RuntimeSignInView::follow() {
    const auto& snapshot = model_->snapshot();
    const bool active = snapshot && snapshot->active();
    // A hidden row and a mock store leave here with nothing scheduled. Hiding has already stopped
    // the polling, so `showEvent` must call this again to resume it.
    if (!shown_ || store_.mock()) return;
    if (active) {
        // The attempt is part of the key: a new attempt on the same host and runtime starts its
        // own two-second wait and makes the old one void.
        const std::string key = host_ + "|" + runtime_ + "|" + snapshot->attempt.value_or("");
        if (key != pollKey_) {
            pollKey_ = key;
            schedulePoll();
        } else if (!pollScheduled_ && !model_->busy()) {
            // Same attempt, no wait pending and the model idle, which means the last reply is in.
            // Without the two conditions each change signal would restart the wait and push the
            // poll back.
            schedulePoll();
        }
        return;
    }
    // A key left over means this row was polling until now. Clearing it makes the feed refresh
    // happen once per finished attempt, not at every later change.
    if (!pollKey_.empty()) {
        stopPolling();
        if (snapshot && snapshot->state == "signed_in" && store_.feed()) store_.feed()->refresh();
    }
}

// The pending callback is not cancelled. Raising the generation makes it return without polling
// when its time comes.
void RuntimeSignInView::stopPolling() {
    pollKey_.clear();
    ++pollGeneration_;
    pollScheduled_ = false;
}

// Every call makes the earlier waits void: if wait 4 is pending and a new call takes number 5, the
// callback holding 4 sees 5 and returns. The guarded pointer covers a row destroyed during the
// wait.
void RuntimeSignInView::schedulePoll() {
    const int generation = ++pollGeneration_;
    pollScheduled_ = true;
    QPointer<RuntimeSignInView> self(this);
    store_.clock().after(this, 2, [self, generation] {
        if (!self || generation != self->pollGeneration_) return;
        // Cleared before the poll, since `follow` schedules nothing while a wait is marked as
        // pending.
        self->pollScheduled_ = false;
        self->poll();
    });
}

// The next poll is scheduled by `follow` once the model has applied the reply.
void RuntimeSignInView::poll() {
    const auto& snapshot = model_->snapshot();
    // The attempt may have ended during the wait; `follow` then does the closing steps and no
    // status command is sent.
    if (!snapshot || !snapshot->active()) {
        follow();
        return;
    }
    signInRun(model_->recheck(store_.cli()));
}

void RuntimeSignInView::openBrowser() {
    if (store_.mock()) return;
    const auto& snapshot = model_->snapshot();
    const auto url = snapshot ? browserURL(*snapshot) : std::nullopt;
    if (!url) return;
    // Opening the page by hand or on arrival uses up the automatic opening, so a later URL does
    // not open by itself. A URL that `browserURL` turns down returns earlier and leaves the flag
    // as it was.
    model_->setOpenOnArrival(false);
    if (openURL()) openURL()(*url);
}

// The button stays disabled until the store has run the command, so a double click restarts once.
void RuntimeSignInView::restart() {
    if (store_.mock() || !options_.target || restarting_) return;
    const auto words = CLICommands::unitVerb("restart", *options_.target);
    // Words that cannot form a command are shown as an error, and the button stays usable because
    // `restarting_` is not yet set.
    if (!words) {
        store_.show(words.error(), {"restart"}, host_);
        return;
    }
    restarting_ = true;
    // Disables the button on screen now; those made by a rebuild during the restart read
    // `restarting_` instead.
    if (TButton* b = button(QStringLiteral("Restart session"))) b->setEnabled(false);
    restartTask(QPointer<RuntimeSignInView>(this), &store_, *words, host_);
}

// Static, with its arguments held by value in the coroutine frame, so the command runs on even if
// the row is destroyed meanwhile. After the wait the row may be touched only through `self`, once
// that is checked.
QCoro::Task<void> RuntimeSignInView::restartTask(QPointer<RuntimeSignInView> self, TolvaneStore* store,
                                                 std::vector<std::string> words, std::string host) {
    co_await store->action(std::move(words), std::move(host), false);
    if (!self) co_return;
    self->restarting_ = false;
    self->rebuild();
}

void RuntimeSignInView::submitCode() {
    // Copied out first, then cleared everywhere before sending: `syncCodeLine` writes
    // `returnCode_` back into the field, so a leftover value would reappear at the next rebuild.
    const std::string code = returnCode_.toStdString();
    returnCode_.clear();
    if (field_) field_->setText({});
    if (continue_) continue_->setEnabled(false);
    signInRun(model_->update(store_.cli(), store_.mock(), code));
}

// Registers a button under its label, which makes it reachable through `button` until the next
// rebuild empties the list.
TButton* RuntimeSignInView::addButton(TButton* button) {
    button->setObjectName(button->label());
    buttons_.emplace_back(button);
    return button;
}

// Returns the first live button with that label, or null when the row shows none. The pointer
// holds only until the next rebuild, except for Continue, which is kept.
TButton* RuntimeSignInView::button(const QString& label) const {
    for (const auto& b : buttons_) {
        if (b && b->label() == label) return b;
    }
    return nullptr;
}

// A blocked row has a state text only while an attempt is active, and an empty one otherwise. An
// ordinary row shows the snapshot's label, or the checking text before the first reply.
QString RuntimeSignInView::stateText() const {
    const auto& snapshot = model_->snapshot();
    if (options_.loginBlocked)
        return snapshot && snapshot->active() ? q(model_->statusLabel(true, since())) : QString();
    return snapshot ? q(snapshot->label()) : QStringLiteral("Checking sign-in…");
}

// Picks at most one action, and the order decides: cancel an active attempt, restart a recovered
// session, nothing when signed in or not installed, else sign in.
TButton* RuntimeSignInView::signInAction() {
    const auto& snapshot = model_->snapshot();
    const bool busy = model_->busy();
    const auto small = [](TButtonKind kind, std::optional<QString> help = std::nullopt) {
        return TButton::Options{.kind = kind, .size = TButtonSize::sm, .help = std::move(help)};
    };
    if (snapshot && snapshot->active()) {
        auto* cancel = addButton(new TButton(QStringLiteral("Cancel"), small(TButtonKind::quiet), [this] {
            // No code means cancel; `submitCode` calls the same method with one.
            signInRun(model_->update(store_.cli(), store_.mock(), std::nullopt));
        }));
        cancel->setEnabled(!busy);
        return cancel;
    }
    // Judged against the block time: being signed in does not by itself show that the blocked
    // login was renewed.
    const bool recovered = options_.loginBlocked && model_->recoveredLogin(since());
    const QString restartHelp = QStringLiteral("Resume this conversation with the signed-in account");
    if (recovered && options_.target) {
        auto* restartButton = addButton(new TButton(QStringLiteral("Restart session"),
                                                    small(TButtonKind::primary, restartHelp), [this] { restart(); }));
        restartButton->setEnabled(!restarting_);
        return restartButton;
    }
    const bool signedIn = snapshot && snapshot->state == "signed_in";
    // A blocked row that is signed in but not recovered falls through, so it still offers a fresh
    // sign-in.
    if (signedIn && (!options_.loginBlocked || recovered)) return nullptr;
    if (snapshot && snapshot->installed == false) return nullptr;
    const std::string where = host_.empty() ? "this computer" : store_.label(host_);
    auto* signIn =
        addButton(new TButton(QStringLiteral("Sign in"), small(TButtonKind::primary, q("Sign in on " + where)),
                              [this] { signInRun(model_->start(store_.cli(), store_.mock())); }));
    signIn->setEnabled(!busy);
    return signIn;
}

QWidget* RuntimeSignInView::header() {
    auto* recheck = addButton(new TButton(QStringLiteral("Recheck"),
                                          TButton::Options{.kind = TButtonKind::quiet, .size = TButtonSize::sm},
                                          [this] { signInRun(model_->recheck(store_.cli())); }));
    recheck->setEnabled(!model_->busy());
    TButton* action = signInAction();
    // An ordinary row puts name, state, action and Recheck on one line. A blocked row leaves out
    // the name and sets the state, if there is one, on its own line above the buttons.
    if (!options_.loginBlocked) {
        auto* line = new QWidget;
        auto* box = signInLine(line);
        box->addWidget(new TText(q(runtimeName(runtime_)), TType::bodyMedium, P::TokenName::text));
        box->addStretch(1);
        box->addSpacing(8);
        auto* state = new TText(stateText(), TType::caption, P::TokenName::text2);
        state->setObjectName(QStringLiteral("state"));
        box->addWidget(state);
        if (action) box->addWidget(action);
        box->addWidget(recheck);
        return line;
    }
    auto* column = signInColumn(8);
    if (model_->snapshot() && model_->snapshot()->active()) {
        auto* state = new TText(stateText(), TType::caption, P::TokenName::text2);
        state->setObjectName(QStringLiteral("state"));
        column->layout()->addWidget(state);
    }
    auto* line = new QWidget;
    auto* box = signInLine(line);
    if (action) box->addWidget(action);
    box->addStretch(1);
    box->addWidget(recheck);
    column->layout()->addWidget(line);
    return column;
}

// Returns null when no attempt is active. The code and the URL are shown independently, so a
// snapshot may bring either, both or neither.
QWidget* RuntimeSignInView::activeFlow() {
    const auto& snapshot = model_->snapshot();
    if (!snapshot || !snapshot->active()) return nullptr;
    const bool mock = store_.mock();
    auto* flow = signInColumn(8);
    const auto quiet = TButton::Options{.kind = TButtonKind::quiet, .size = TButtonSize::sm};
    if (snapshot->device_code) {
        auto* line = new QWidget;
        auto* box = signInLine(line);
        const QString code = q(*snapshot->device_code);
        auto* text = new TText(code, TType::mono, P::TokenName::text);
        text->setObjectName(QStringLiteral("deviceCode"));
        box->addWidget(text);
        // The handler holds its own copy of the code, so it copies what the row shows even if the
        // snapshot has changed since. With a mock store the clipboard is left alone.
        box->addWidget(addButton(new TButton(QStringLiteral("Copy code"), quiet, [mock, code] {
            if (!mock) copyPlainText(code);
        })));
        box->addStretch(1);
        flow->layout()->addWidget(line);
    }
    if (snapshot->url) {
        const QString url = q(*snapshot->url);
        auto* text = new TText(url, TType::monoCaption, P::TokenName::text2, 2);
        text->setObjectName(QStringLiteral("url"));
        flow->layout()->addWidget(text);
        auto* line = new QWidget;
        auto* box = signInLine(line);
        auto* open = addButton(new TButton(QStringLiteral("Open Browser"),
                                           TButton::Options{.kind = TButtonKind::secondary, .size = TButtonSize::sm},
                                           [this] { openBrowser(); }));
        // With a mock store the button looks usable whatever the URL is, though `openBrowser` then
        // does nothing.
        open->setEnabled(mock || browserURL(*snapshot).has_value());
        box->addWidget(open);
        box->addWidget(addButton(new TButton(QStringLiteral("Copy URL"), quiet, [mock, url] {
            if (!mock) copyPlainText(url);
        })));
        box->addStretch(1);
        flow->layout()->addWidget(line);
    }
    return flow;
}

QWidget* RuntimeSignInView::failureBlock() {
    const auto& failure = model_->failure();
    const auto host = hostOrNone(host_);
    // A failed command comes before a failed attempt, so only one block is shown. It displays the
    // command that failed, while its button asks for the status again and does not repeat that
    // command.
    if (failure) {
        const auto& error = failure->error;
        return new ErrorBlock(ErrorBlockContent{
            .message = error && error->message ? q(*error->message) : QStringLiteral("Could not sign in"),
            .hint = error && error->hint ? std::optional(q(*error->hint)) : std::nullopt,
            .command = signInCommandLine(model_->failedCommand(), host),
            .retry = [this] { signInRun(model_->recheck(store_.cli())); },
            .retryLabel = QStringLiteral("Try again"),
        });
    }
    const auto& snapshot = model_->snapshot();
    // The command worked but the attempt ended badly. This block has no retry button; it shows the
    // sign-in command instead.
    if (snapshot && (snapshot->state == "failed" || snapshot->state == "expired")) {
        const auto words = CLICommands::runtimesSignIn(runtime_).value_or(std::vector<std::string>{});
        return new ErrorBlock(ErrorBlockContent{
            .message = q(snapshot->label()),
            .hint = QStringLiteral("Try signing in again, or use the runtime’s login in a terminal on this machine."),
            .command = signInCommandLine(words, host),
        });
    }
    return nullptr;
}

// The field and its button for a code pasted back from the browser: made once and never moved,
// so a refresh keeps what is typed there and the keyboard focus.
void RuntimeSignInView::syncCodeLine() {
    const auto& snapshot = model_->snapshot();
    const bool wanted = snapshot && snapshot->active() && snapshot->url && snapshot->manual_code == true;
    if (!wanted) {
        // Focus is given up before hiding, because Qt would otherwise pass it to the next widget
        // in the tab order. The line itself stays alive for a later attempt.
        if (codeLine_ && codeLine_->isVisible()) releaseFocusWithin(codeLine_);
        if (codeLine_) codeLine_->hide();
        returnCode_.clear();
        if (field_) field_->setText({});
        return;
    }
    if (!codeLine_) {
        codeLine_ = new QWidget(this);
        auto* line = signInLine(codeLine_);
        field_ = new TField(TFieldOptions{.label = QStringLiteral("Browser return code"),
                                          .placeholder = QStringLiteral("Paste the complete code"),
                                          .mono = true});
        field_->setObjectName(QStringLiteral("returnCode"));
        // `textEdited` fires for typing and pasting but not for `setText`, so clearing the field
        // from code does not come back through here.
        connect(field_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
            returnCode_ = text;
            if (continue_) continue_->setEnabled(!returnCode_.isEmpty() && !model_->busy());
        });
        line->addWidget(field_, 1, Qt::AlignBottom);
        continue_ = new TButton(QStringLiteral("Continue"),
                                TButton::Options{.kind = TButtonKind::primary, .size = TButtonSize::sm},
                                [this] { submitCode(); });
        continue_->setObjectName(continue_->label());
        line->addWidget(continue_, 0, Qt::AlignBottom);
        box_->addWidget(codeLine_);
    }
    // Setting equal text would still move the cursor to the end, which would disturb typing at
    // each status poll.
    if (field_->text() != returnCode_) field_->setText(returnCode_);
    continue_->setEnabled(!returnCode_.isEmpty() && !model_->busy());
    // `rebuild` has just emptied the list, so the kept button must be entered again for `button`
    // to find it.
    buttons_.emplace_back(continue_.data());
    codeLine_->show();
}

void RuntimeSignInView::rebuild() {
    // Parts are replaced whole; whatever had the focus in them gives it up rather than passing it on.
    for (QWidget* old : {body_.data(), tail_.data()}) {
        releaseFocusWithin(old);
        delete old;
    }
    // The entries point to buttons that were just deleted, apart from Continue, which
    // `syncCodeLine` adds again.
    buttons_.clear();
    // Set at each rebuild so that a changed zoom takes effect.
    box_->setSpacing(int(8 * z()));
    body_ = signInColumn(8);
    QLayout* box = body_->layout();
    box->addWidget(header());
    if (QWidget* flow = activeFlow()) box->addWidget(flow);
    box_->insertWidget(0, body_);
    // Shown now, in the layout pass that drops the old parts: left to the layout they would show
    // a turn later, and the row would shrink by them and grow back at every status poll.
    body_->show();
    // Must run between the two parts. The old tail is gone and the body sits at index 0, so a new
    // code line is appended right after the body, and the tail added below comes last: body, code
    // line, tail.
    syncCodeLine();
    tail_ = signInColumn(8);
    box = tail_->layout();
    const auto& snapshot = model_->snapshot();
    // For ordinary rows only; a blocked row gets its restart button from `signInAction` and would
    // otherwise show two.
    if (!options_.loginBlocked && snapshot && snapshot->state == "signed_in" && options_.target) {
        auto* restartButton = addButton(
            new TButton(QStringLiteral("Restart session"),
                        TButton::Options{.kind = TButtonKind::secondary,
                                         .size = TButtonSize::sm,
                                         .help = QStringLiteral("Resume this conversation with the signed-in account")},
                        [this] { restart(); }));
        restartButton->setEnabled(!restarting_);
        box->addWidget(restartButton);
    }
    errorBlock_ = failureBlock();
    if (errorBlock_) {
        errorBlock_->setObjectName(QStringLiteral("error"));
        box->addWidget(errorBlock_);
    }
    // An empty tail would still take up the layout's spacing. Deleting it also resets the guarded
    // pointer.
    if (box->isEmpty()) {
        delete tail_.data();
        return;
    }
    box_->addWidget(tail_);
    tail_->show();
}

// ---- The runtimes of one host ----

HostRuntimeSignIns::HostRuntimeSignIns(TolvaneStore& store, std::string host, bool loginBlocked, QWidget* parent)
    : QWidget(parent), store_(store), host_(std::move(host)), loginBlocked_(loginBlocked), box_(new QVBoxLayout(this)) {
    box_->setContentsMargins(0, 0, 0, 0);
    // `loading_` starts as true, so the placeholder is there before the first load begins.
    rebuild();
}

// Loads again each time the list is shown, not just the first time.
void HostRuntimeSignIns::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startLoad();
}

void HostRuntimeSignIns::startLoad() { signInRun(load()); }

QCoro::Task<void> HostRuntimeSignIns::load() {
    // The widget may be destroyed while the command runs; nothing of it may be used after the wait
    // before this pointer is checked.
    QPointer<HostRuntimeSignIns> self(this);
    loading_ = true;
    rebuild();
    // Held locally so the runner outlives the wait even if the store changes to another.
    std::shared_ptr<CLIRunner> cli = store_.cli();
    Envelope reply = co_await cli->run(CLICommands::runtimesList(), host_);
    if (!self) co_return;
    // Decoded before the reply is moved into `failure_` below. A reply without a usable list
    // empties the rows.
    const auto list = reply.data ? reply.data->decode<RuntimeList>() : std::nullopt;
    runtimes_ = list && list->runtimes ? *list->runtimes : std::vector<RuntimeRow>{};
    // Only an explicit true counts as success; a reply that lacks `ok` is kept as a failure.
    if (reply.ok == true) failure_.reset();
    else failure_ = std::move(reply);
    loading_ = false;
    rebuild();
}

void HostRuntimeSignIns::rebuild() {
    delete body_.data();
    // These are plain pointers to children of the deleted body, so they must be dropped along with
    // it. Callers may not keep a row beyond the next rebuild.
    rows_.clear();
    body_ = signInColumn(12);
    QLayout* box = body_->layout();
    // The placeholder appears only when there is nothing to show: a reload with two known runtimes
    // keeps two rows on screen until the reply arrives.
    if (loading_ && runtimes_.empty()) box->addWidget(new LoadingBlock({0.6, 0.4, 0.5}, 0.3, true));
    for (const RuntimeRow& row : runtimes_) {
        // A runtime without a name cannot be addressed by a command, so it gets no row.
        if (!row.name) continue;
        auto* view =
            new RuntimeSignInView(store_, host_, *row.name, RuntimeSignInRowOptions{.loginBlocked = loginBlocked_});
        rows_.push_back(view);
        box->addWidget(view);
    }
    // Stands below whatever rows there are, so during a reload the previous failure stays visible
    // until a reply replaces or clears it.
    if (failure_) {
        const auto& error = failure_->error;
        auto* block = new ErrorBlock(ErrorBlockContent{
            .message = error && error->message ? q(*error->message) : QStringLiteral("Could not check accounts"),
            .hint = error && error->hint ? std::optional(q(*error->hint)) : std::nullopt,
            .command = signInCommandLine(CLICommands::runtimesList(), host_),
            .retry = [this] { startLoad(); },
            .retryLabel = QStringLiteral("Try again"),
        });
        block->setObjectName(QStringLiteral("error"));
        box->addWidget(block);
    }
    box_->addWidget(body_);
    body_->show();
}

// ---- Preview ----

RuntimeSignInPreview::RuntimeSignInPreview(TolvaneStore& store, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    const int pad = int(24 * z());
    box->setContentsMargins(pad, pad, pad, pad);
    box->setSpacing(int(16 * z()));
    box->addWidget(new TText(QStringLiteral("Box A"), TType::heading, P::TokenName::text));
    box->addWidget(new RuntimeSignInView(store, "box-a", "codex"));
    box->addWidget(new RuntimeSignInView(store, "box-a", "claude"));
    // The width is fixed and not zoomed, unlike the margins and spacing above.
    setFixedWidth(520);
}

// A plain widget subclass paints no background of its own, so the canvas colour is filled in here.
void RuntimeSignInPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), P::color(P::TokenName::canvas));
}

}  // namespace tolvane

#include "moc_RuntimeSignInView.cpp"
