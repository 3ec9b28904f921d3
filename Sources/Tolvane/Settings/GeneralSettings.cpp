/*
 * Shows app-wide preferences and state by building a fresh body whenever a text key of everything
 * on show changes. Store and notifier signals lead to one queued rebuild(), which compares the
 * key, carries the self-test widget over and puts the keyboard focus back where it was. The login
 * and tmux switches follow what the system or the status feed holds, so their setters also clear
 * the key and let the redraw correct them. Installing the CLI or applying a path swaps the store's
 * runner first and launches the store after it.
 */
#include "Tolvane/Settings/GeneralSettings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "Tolvane/Bridge/BundledResources.h"
#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Bridge/CLILocator.h"
#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/FocusChain.h"
#include "Tolvane/DesignSystem/Glyphs/TDot.h"
#include "Tolvane/DesignSystem/Surfaces/SheetHairline.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Platform/LoginItem.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Setup/SelfTest.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

QString onOff(bool on) { return on ? QStringLiteral("On") : QStringLiteral("Off"); }

// Leaves hint and command at their defaults; reinstallTask() fills them in itself for a failed
// install.
Toast plainToast(std::string message, bool error = false) {
    Toast t;
    t.message = std::move(message);
    t.error = error;
    return t;
}

// The search result goes into the runner as it is, found or not. A runner without a path is a
// valid state here: the pane then reads "not found".
std::shared_ptr<CLIRunner> firstCandidateRunner(const TolvaneStore& store, const Preferences& defaults) {
    const auto path =
        CLILocator::firstExecutable(CLILocator::candidates(processEnvironment(), defaults.string("cliPath")));
    // The new runner shares the old one's gate, so the four-process limit holds across both.
    if (auto* old = dynamic_cast<CLI*>(store.cli().get())) return std::make_shared<CLI>(path, old->gate());
    // Reached when the store holds no runner or one of another type, such as the mock:
    // dynamic_cast gives null for both, so there is no gate to share and a new one is made.
    return std::make_shared<CLI>(path, std::make_shared<ActionGate>(4));
}

}  // namespace

// The callbacks read the environment and the bundle identity at each call instead of keeping a
// value from construction. Tests or other callers can replace single callbacks, and the pane
// checks each for being empty before it calls it.
GeneralPlatform GeneralPlatform::system() {
    GeneralPlatform p;
    // Captured by copy in the callbacks below, since they outlive this function's locals.
    auto appID = [] { return AppIdentity::bundleID(processEnvironment(), BundleInfo::main()); };
    // Login start is on offer only when the running bundle ID equals the expected one; otherwise
    // the pane disables the switch and explains why.
    p.loginAllowed = [appID] { return appID() == AppIdentity::expectedBundleID(processEnvironment()); };
    p.loginEnabled = [appID] { return LoginItem::enabled(processEnvironment(), appID()); };
    p.setLogin = [appID](bool on) {
        return LoginItem::set(processEnvironment(), appID(), AppIdentity::executablePath(), on);
    };
    p.openNotificationSettings = [] {};
    return p;
}

GeneralSettings::GeneralSettings(TolvaneStore& store, Preferences& defaults, GeneralPlatform platform, QWidget* parent)
    : QWidget(parent), store_(store), defaults_(defaults), platform_(std::move(platform)) {
    // Read before the first rebuild(), which uses login_ both in the key and for the switch. An
    // empty callback counts as off.
    login_ = platform_.loginEnabled && platform_.loginEnabled();
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field f) {
        using F = TolvaneStore::Field;
        // These are the store fields that shownKey() reads. A new store value drawn in the pane
        // needs its field here as well as in the key, or the pane will not redraw when it changes.
        if (f == F::cli || f == F::cliVersion || f == F::frames || f == F::inventory || f == F::feedUp ||
            f == F::writtenFiles)
            scheduleRebuild();
    });
    connect(&store_.notifier(), &Notifier::stateChanged, this, &GeneralSettings::scheduleRebuild);
    rebuild();
}

// Stops at the first host marked local. A missing id, a missing frame and a frame without tmux
// data all give nullopt, so callers cannot tell these cases apart.
std::optional<TmuxServer> GeneralSettings::localServer(const TolvaneStore& store) {
    for (const InventoryHost& host : store.inventory()) {
        if (host.local != true) continue;
        if (!host.id) return std::nullopt;
        auto frame = store.frames().find(*host.id);
        if (frame == store.frames().end() || !frame->second.tmux) return std::nullopt;
        return frame->second.tmux->server;
    }
    return std::nullopt;
}

// Without a server the feed decides the wording: a feed that is up has had its chance to report,
// one that is down is still awaited. With hosted_by "app" and a pending rehost the text is "hosted
// by Tolvane · switches when the server next starts".
QString GeneralSettings::tmuxStatus(const std::optional<TmuxServer>& server, bool feedUp) {
    if (!server) return feedUp ? QStringLiteral("not reporting") : QStringLiteral("waiting for status");
    // An unset hosted_by lands in the last branch too and reads "not running".
    QString text = server->hosted_by == "app"   ? QStringLiteral("hosted by Tolvane")
                   : server->hosted_by == "cli" ? QStringLiteral("hosted by the CLI")
                                                : QStringLiteral("not running");
    if (server->rehost_pending == true) text += QStringLiteral(" · switches when the server next starts");
    return text;
}

// The mock store always counts as able to host, so the preview shows a live switch. Outside it, an
// empty callback means no.
bool GeneralSettings::canHost() const {
    return store_.mock() || (platform_.setup.canHostServer && platform_.setup.canHostServer());
}

// The outcome is read back from the system after the attempt. Only without a loginEnabled callback
// is the requested value taken on trust.
void GeneralSettings::setLogin(bool on) {
    if (!platform_.setLogin) return;
    if (auto result = platform_.setLogin(on); !result) store_.setToast(plainToast(result.error(), true), 6);
    // The switch shows what the system now holds, so a failed change never reads as done.
    login_ = platform_.loginEnabled ? platform_.loginEnabled() : on;
    // The user's click has already moved the switch. If turning it on fails, login_ is false as
    // before and the key is unchanged, so a plain rebuild would return early and leave the switch
    // on.
    scheduleSnapBack();
}

// Only sends the request and does not wait for it. The switch position comes from hosted_by in a
// later frame.
void GeneralSettings::setHosted(bool on) {
    if (on) {
        // Building the command can fail. The error is then shown together with the words of the
        // command that could not be built, and nothing is run.
        const auto args = CLICommands::serverRehostApp(platform_.setup.appPath ? platform_.setup.appPath() : "");
        if (args) store_.perform(*args, std::nullopt);
        else store_.show(args.error(), {"server", "rehost", "app"}, std::nullopt);
    } else {
        store_.perform(CLICommands::serverRehostCLI(), std::nullopt);
    }
    // The switch follows the status feed, not the request.
    scheduleSnapBack();
}

// Redraws at once, not through the queue. It runs inside the click of a button in the old body,
// which is why rebuild() releases that body with deleteLater().
void GeneralSettings::setAdvanced(bool on) {
    advanced_ = on;
    rebuild();
}

QCoro::Task<void> GeneralSettings::reinstall() { return reinstallTask(this, store_); }

// Static, with the store passed separately: the pane may be destroyed while the install runs, and
// the toast and the relaunch still have to happen. Code after the co_await may touch the pane only
// behind a check of self.
QCoro::Task<void> GeneralSettings::reinstallTask(QPointer<GeneralSettings> self, TolvaneStore& store) {
    if (!self || self->reinstalling_) co_return;
    if (store.mock()) {
        store.setToast(plainToast("Not available in preview"), 6);
        co_return;
    }
    // Set before the first suspension, so a second click returns at the top, and drawn at once so
    // the button shows its loading state.
    self->reinstalling_ = true;
    self->rebuild();
    // Copied into the coroutine's frame, so the install callback stays alive during the wait even
    // if the pane and its platform_ are gone.
    const SetupPlatform setup = self->platform_.setup;
    const std::optional<std::string> cli = setup.carriedCLI ? setup.carriedCLI() : std::nullopt;
    const CLIInstallOutcome outcome =
        co_await setup.install(std::nullopt, TolvanePaths::home(processEnvironment()), cli);
    // Only the flag and the redraw belong to the pane. Everything after this block goes through
    // the store and works without it.
    if (self) {
        self->reinstalling_ = false;
        self->rebuild();
    }
    if (std::holds_alternative<CLIInstallOutcome::Installed>(outcome.value)) {
        store.setToast(plainToast("Reinstalled the CLI"), 6);
        // Uses the standard preferences, not defaults_, because the pane that holds that reference
        // may no longer exist. The runner must be in place before launch() starts using it.
        store.setCli(firstCandidateRunner(store, Preferences::standard()));
        co_await store.launch();
    } else if (const auto* failed = std::get_if<CLIInstallOutcome::Failed>(&outcome.value)) {
        Toast t = plainToast(failed->message, true);
        t.hint = failed->hint;
        t.command = failed->command;
        store.setToast(std::move(t), 6);
    } else {
        // Outcomes other than installed or failed carry no hint or command here, so their own
        // message is the whole toast.
        store.setToast(plainToast(outcome.message(), true), 6);
    }
}

// Takes no path, because the override field has already written each edit to cliPath. Setting the
// runner comes first, so the launch runs against the new choice.
QCoro::Task<void> GeneralSettings::apply() {
    if (store_.mock()) {
        store_.setCli(std::make_shared<MockCLI>(store_.fixtures()));
    } else {
        store_.setCli(firstCandidateRunner(store_, defaults_));
    }
    return store_.launch();
}

// An empty shown_ differs from every key, so the next rebuild() gets past its comparison even when
// all values are as before.
void GeneralSettings::scheduleSnapBack() {
    shown_.reset();
    scheduleRebuild();
}

// Has to cover each value that rebuild() draws from the store, the preferences or the platform.
// One that is drawn but not added here would stay stale on screen until something else changed.
std::string GeneralSettings::shownKey() const {
    std::string key;
    // The separator after each part keeps neighbours apart: "ab" then "c" gives a different key
    // from "a" then "bc", though the letters are the same.
    const auto add = [&key](const std::string& part) { key += part + '\x1f'; };
    const auto flag = [&add](bool on) { add(on ? "1" : "0"); };
    const auto path = store_.cli() ? store_.cli()->path() : std::nullopt;
    // A control character stands for a missing path, so it differs from an empty one.
    add(path.value_or("\x1e"));
    add(store_.cliVersion());
    flag(reinstalling_);
    flag(advanced_);
    flag(login_);
    flag(platform_.loginAllowed && platform_.loginAllowed());
    const auto server = localServer(store_);
    // Two markers keep "no server" apart from "a server that names no host", as tmuxStatus() words
    // them differently.
    add(server ? server->hosted_by.value_or("\x1e") : "\x1d");
    flag(server && server->rehost_pending == true);
    flag(store_.feedUp());
    flag(canHost());
    flag(defaults_.boolean("holdToQuit").value_or(true));
    add(std::to_string(int(store_.notifier().state())));
    // The list varies in length, so it comes last, after the fixed run of parts.
    for (const std::string& file : store_.writtenFiles()) add(file);
    return key;
}

// Folds a burst of signals into one redraw on the next turn of the event loop. That also lets a
// switch finish its own signal before its body is replaced. With this as the timer's context, a
// destroyed pane gets no call.
void GeneralSettings::scheduleRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change signalled while it runs can queue another one.
        rebuildQueued_ = false;
        rebuild();
    });
}

// The old body stays in place until the new one is complete and has the focus; only then is it
// hidden and deleted. The early return for the override field leaves shown_ alone, so a later call
// still sees the difference.
void GeneralSettings::rebuild() {
    // Typing in the override field must not lose its focus to a rebuild.
    if (override_ && override_->lineEdit()->hasFocus()) return;
    std::string shown = shownKey();
    // The very first call has no body yet and always builds.
    if (body_ && shown_ == shown) return;
    shown_ = std::move(shown);
    const double zf = z();
    // The keys' place: a control of the self-test, which is kept, or the control of the same
    // kind at the same place among its kind in the pane made anew.
    QWidget* focused = QApplication::focusWidget();
    // Focus is recorded before anything is moved. If it lies outside the body, no target is
    // computed and the new controls do not take it.
    const bool hadFocus = body_ && focused && body_->isAncestorOf(focused);
    const QPointer<QWidget> keptFocus = hadFocus && selfTest_ && selfTest_->isAncestorOf(focused) ? focused : nullptr;
    const auto spot = hadFocus && !keptFocus ? FocusChain::spotOf(body_, focused) : std::nullopt;
    QWidget* old = body_;
    // Without a parent the self-test does not go down with the old body. It is added to the new
    // layout further down.
    if (old && selfTest_) selfTest_->setParent(nullptr);
    body_ = new QWidget(this);
    column_->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(16 * zf));
    auto row = [&](QString label, std::optional<QString> info, QWidget* content, bool centred) {
        column->addWidget(
            new TSettingsRow(std::move(label), {.info = std::move(info), .centred = centred}, content, body_));
    };

    // CLI
    auto* cli = new QWidget;
    auto* cliColumn = new QVBoxLayout(cli);
    cliColumn->setContentsMargins(0, 0, 0, 0);
    cliColumn->setSpacing(int(8 * zf));
    auto* status = new QHBoxLayout;
    status->setSpacing(int(8 * zf));
    const auto path = store_.cli() ? store_.cli()->path() : std::nullopt;
    // A missing path is drawn in the error colour instead of being left out.
    auto* pathText = new TText(path ? q(*path) : QStringLiteral("not found"), TType::mono,
                               path ? P::TokenName::text : P::TokenName::badFg, 1, cli);
    pathText->setObjectName(QStringLiteral("cliPathText"));
    pathText->setElideMode(Qt::ElideMiddle);
    status->addWidget(pathText, 1);
    if (!store_.cliVersion().empty()) {
        auto* version = new TText(q(store_.cliVersion()), TType::caption, P::TokenName::text3, 1, cli);
        version->setObjectName(QStringLiteral("cliVersionText"));
        status->addWidget(version);
    }
    status->addSpacing(int(8 * zf));
    status->addWidget(new TButton(
        QStringLiteral("Reinstall"),
        {.kind = TButtonKind::secondary,
         .size = TButtonSize::sm,
         .loading = reinstalling_,
         .help = QStringLiteral("Install the bundled CLI again")},
        [this] { reinstall(); }, cli));
    cliColumn->addLayout(status);
    cliColumn->addWidget(
        new TButton(
            advanced_ ? QStringLiteral("Hide advanced") : QStringLiteral("Advanced…"),
            {.kind = TButtonKind::link, .size = TButtonSize::sm, .help = QStringLiteral("Path override")},
            [this] { setAdvanced(!advanced_); }, cli),
        0, Qt::AlignLeft);
    // The old field goes with the old body. Without this reset, the focus check at the top and
    // overrideField() would use a deleted widget when the advanced part is closed.
    override_ = nullptr;
    if (advanced_) {
        auto* line = new QHBoxLayout;
        line->setSpacing(int(8 * zf));
        TField::Options options{
            .label = QStringLiteral("Path override"),
            .placeholder = QStringLiteral("/usr/local/bin/tolvane"),
            .mono = true,
            .info = QStringLiteral("Used instead of the bundled CLI. Leave empty to search the usual places."),
            .clearable = true,
            .onSubmit = [this] { apply(); },
        };
        override_ = new TField(options, cli);
        // Filled before the signal is connected, so seeding the field does not write the
        // preference back.
        override_->setText(q(defaults_.string("cliPath").value_or("")));
        connect(override_, &TField::textChanged, this,
                [this](const QString& text) { defaults_.set("cliPath", text.toStdString()); });
        line->addWidget(override_, 1);
        line->addWidget(new TButton(
                            QStringLiteral("Apply"),
                            {.kind = TButtonKind::secondary,
                             .size = TButtonSize::md,
                             .key = QStringLiteral("⏎"),
                             .help = QStringLiteral("Use this path and check again")},
                            [this] { apply(); }, cli),
                        0, Qt::AlignBottom);
        cliColumn->addLayout(line);
    }
    row(QStringLiteral("CLI"),
        QStringLiteral("Tolvane bundles its own copy of the CLI and installs it to ~/.tolvane/bin."), cli, false);

    // Open at login
    const bool allowed = platform_.loginAllowed && platform_.loginAllowed();
    loginSwitch_ = new TSwitch(onOff(login_), login_);
    loginSwitch_->setEnabled(allowed);
    connect(loginSwitch_, &TSwitch::isOnChanged, this, [this](bool on) { setLogin(on); });
    row(QStringLiteral("Open at login"),
        allowed ? std::nullopt : std::optional(QStringLiteral("Available once Tolvane runs from an installed copy.")),
        loginSwitch_, true);

    // tmux hosting
    const auto server = localServer(store_);
    const bool hosted = server && server->hosted_by == "app";
    auto* tmux = new QWidget;
    auto* tmuxLine = new QHBoxLayout(tmux);
    tmuxLine->setContentsMargins(0, 0, 0, 0);
    tmuxLine->setSpacing(int(12 * zf));
    tmuxSwitch_ = new TSwitch(onOff(hosted), hosted, std::nullopt, tmux);
    // Position and enabled state are separate: a server already hosted by the app shows as on even
    // where hosting cannot be changed from here.
    tmuxSwitch_->setEnabled(canHost());
    connect(tmuxSwitch_, &TSwitch::isOnChanged, this, [this](bool on) { setHosted(on); });
    tmuxLine->addWidget(tmuxSwitch_);
    auto* tmuxText =
        new TText(canHost() ? tmuxStatus(server, store_.feedUp()) : QStringLiteral("Install Tolvane first"),
                  TType::caption, P::TokenName::text3, 1, tmux);
    tmuxText->setObjectName(QStringLiteral("tmuxStatus"));
    tmuxLine->addWidget(tmuxText, 1);
    row(QStringLiteral("Host tmux from Tolvane"), std::nullopt, tmux, true);

    // Hold to quit
    const bool hold = defaults_.boolean("holdToQuit").value_or(true);
    holdSwitch_ = new TSwitch(onOff(hold), hold);
    // The preference is written first; the queued rebuild then finds a new key and redraws the
    // On/Off label.
    connect(holdSwitch_, &TSwitch::isOnChanged, this, [this](bool on) {
        defaults_.set("holdToQuit", on);
        scheduleRebuild();
    });
    const QString quitKey = chordLabel(QStringLiteral("⌘Q"));
    row(QStringLiteral("Hold %1 to quit").arg(quitKey),
        QStringLiteral("A tap of %1 shows a reminder instead of quitting; hold it for a second to quit. Quit from the "
                       "menu quits at once.")
            .arg(quitKey),
        holdSwitch_, true);

    // Notifications
    auto* notes = new QWidget;
    auto* notesLine = new QHBoxLayout(notes);
    notesLine->setContentsMargins(0, 0, 0, 0);
    notesLine->setSpacing(int(8 * zf));
    QString label;
    // Neutral stays in force for the "not asked" state, which sets only a label.
    Tone tone = Tone::neutral;
    switch (store_.notifier().state()) {
    case NotificationState::notAsked: label = QStringLiteral("Not asked"); break;
    case NotificationState::allowed:
        label = QStringLiteral("Allowed");
        tone = Tone::ok;
        break;
    case NotificationState::denied:
        label = QStringLiteral("Denied");
        tone = Tone::bad;
        break;
    case NotificationState::provisional:
        label = QStringLiteral("Provisional");
        tone = Tone::warn;
        break;
    }
    notesLine->addWidget(new TDot(P::tone(tone).dot.resolve(drawingAppearance()), 6, false, notes));
    auto* stateText = new TText(label, TType::small, P::TokenName::text, 1, notes);
    stateText->setObjectName(QStringLiteral("notificationState"));
    notesLine->addWidget(stateText);
    // Only "not asked" and "denied" leave the user something to do; the other two states show no
    // button.
    if (store_.notifier().state() == NotificationState::notAsked) {
        notesLine->addWidget(new TButton(
            QStringLiteral("Enable"),
            {.kind = TButtonKind::secondary,
             .size = TButtonSize::sm,
             .help = QStringLiteral("Ask the desktop to allow notifications")},
            [this] { store_.notifier().requestAuthorization(); }, notes));
    } else if (store_.notifier().state() == NotificationState::denied) {
        notesLine->addWidget(new TButton(
            QStringLiteral("Open System Settings"),
            {.kind = TButtonKind::secondary,
             .size = TButtonSize::sm,
             .help = QStringLiteral("Notification settings for Tolvane")},
            [this] {
                if (platform_.openNotificationSettings) platform_.openNotificationSettings();
            },
            notes));
    }
    notesLine->addStretch(1);
    row(QStringLiteral("Notifications"), std::nullopt, notes, true);

    column->addWidget(new SheetHairline(Qt::Horizontal, P::TokenName::border, body_));
    // The self-test keeps its state across rebuilds of the rest of the pane.
    if (!selfTest_) selfTest_ = new SelfTestView(store_);
    column->addWidget(selfTest_);

    if (!store_.writtenFiles().empty()) {
        auto* files = new QWidget;
        auto* list = new QVBoxLayout(files);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(int(4 * zf));
        for (const std::string& file : store_.writtenFiles()) {
            auto* text = new TText(q(file), TType::mono, P::TokenName::text2, 1, files);
            text->setElideMode(Qt::ElideMiddle);
            list->addWidget(text);
        }
        auto* also =
            new TSettingsRow(QStringLiteral("Also wrote"),
                             {.info = QStringLiteral("Files setup created outside ~/.tolvane.")}, files, body_);
        also->setObjectName(QStringLiteral("alsoWrote"));
        column->addWidget(also);
    }
    // A child made under a visible parent starts hidden. Showing it here lets it take the focus in
    // the next step.
    body_->show();
    // The keys move to the new control before the old one hides: hiding it first would pass
    // them along the window's chain (to the rail) on the way.
    QWidget* target = keptFocus ? keptFocus.data() : spot ? FocusChain::atSpot(body_, *spot) : nullptr;
    // A target can be missing or disabled, for example a Reinstall button that has the focus when
    // loading starts. The focus then stays in the old body and is dealt with below.
    if (target && target->isEnabled() && body_->isAncestorOf(target)) target->setFocus(Qt::OtherFocusReason);
    if (old) {
        // Hidden at once: until its deferred delete Tab would still reach the old controls.
        column_->removeWidget(old);
        if (old->isAncestorOf(QApplication::focusWidget())) {
            // Falls back to the first control of the new body that takes the focus, and gives the
            // focus up only if there is none.
            if (QWidget* first = FocusChain::firstStop(body_)) first->setFocus(Qt::OtherFocusReason);
            else releaseFocusWithin(old);
        }
        old->hide();
        // Deferred, since this call may come from a click handler of a button inside the old body.
        old->deleteLater();
    }
}

}  // namespace tolvane

#include "moc_GeneralSettings.cpp"
