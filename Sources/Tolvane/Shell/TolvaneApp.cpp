#include "Tolvane/Shell/TolvaneApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextStream>
#include <cstdio>
#include <optional>

#include "Tolvane/Actions/HoldToQuit.h"
#include "Tolvane/Actions/KeyRouter.h"
#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/Bridge/Feed.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/AppPalette.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/Hosts/HostPanels.h"
#include "Tolvane/Hosts/PowerWatch.h"
#include "Tolvane/Hosts/RuntimeSignInView.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Setup/GuidedTour.h"
#include "Tolvane/Shell/AppDelegate.h"
#include "Tolvane/Shell/MainWindow.h"
#include "Tolvane/Shell/PreviewProcess.h"
#include "Tolvane/Shell/ShellSettingsWindow.h"
#include "Tolvane/Shell/SystemEvents.h"
#include "Tolvane/Store/DockBadge.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Terminal/AppShellWindow.h"

namespace tolvane {

// Whether the key being delivered is held past its first press. Installed after the key router,
// so it sees each key before the router acts on it. The platform's auto-repeat mark is not
// enough: when the focus moves to another window under a held key, the first repeats arrive
// there unmarked, but each still comes as a release and a press of the same key at the same
// instant, which a fresh press never does.
class HeldKeyWatch final : public QObject {
public:
    using QObject::QObject;
    bool repeating() const { return repeating_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            repeating_ = key->isAutoRepeat() || (released_ && released_->key == key->key() &&
                                                 released_->timestamp == key->timestamp() && key->timestamp() != 0);
        } else if (type == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            released_ = Release{key->key(), key->timestamp()};
        } else if (type == QEvent::MouseButtonPress) {
            repeating_ = false;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Release {
        int key;
        quint64 timestamp;
    };
    bool repeating_ = false;
    std::optional<Release> released_;
};

TolvaneApp::TolvaneApp(Parts parts, QObject* parent)
    : QObject(parent), env_(parts.env), events_(std::move(parts.events)) {
    if (!events_) events_ = std::make_unique<DBusSystemEvents>();
    // Plain Qt widgets (menus, lists, tooltips) take the theme's tokens; the theme state pushes
    // every later change itself.
    applyAppPalette();
    StorePlatform platform = parts.platform ? *parts.platform : StorePlatform{};
    if (!platform.updateAssertion)
        platform.updateAssertion = [](TolvaneStore& store) { PowerWatch::updateAssertion(store); };
    if (!platform.releaseAssertion) platform.releaseAssertion = [] { PowerWatch::releaseAssertion(); };
    if (!platform.shellWindow) platform.shellWindow = AppShellWindow::make;
    // In mock mode a program may stand in for the backend's status stream, so the app can be run
    // against a large live fleet (scripts/fleet-app).
    if (const auto stream = parts.env.find("TOLVANE_MOCK_STATUS");
        !platform.feeds && equals(parts.env, "TOLVANE_MOCK", "1") && stream != parts.env.end() &&
        !stream->second.empty()) {
        platform.feeds = [program = stream->second](std::optional<std::string>, std::optional<std::filesystem::path>)
            -> std::unique_ptr<StatusFeed> { return std::make_unique<Feed>(program, std::nullopt); };
    }
    // The health sheet lists a host's runtime sign-ins.
    if (!HostPanels::signIns())
        HostPanels::signIns() = [](TolvaneStore& store, const std::string& host) -> QWidget* {
            return new HostRuntimeSignIns(store, host, false);
        };
    if (!platform.badge) {
        badge_ = std::make_shared<LauncherBadge>();
        platform.badge = badge_;
    }
    Preferences& preferences = parts.preferences ? *parts.preferences : Preferences::standard();
    const Environment env = parts.env;
    store_ = std::make_unique<TolvaneStore>(env, parts.runner, preferences, std::move(platform));
    // The store sits below the conversation layer, so the app hands it the real chat session.
    store_->setChat(std::make_shared<ChatSession>(store_->sessionPreferences(), true));
    ShellState& shell = parts.shell ? *parts.shell : ShellState::shared();

    delegate_ = new AppDelegate(
        events_.get(), DelegateHooks{.dumpMenu = [env] { return equals(env, "TOLVANE_DUMP_MENU", "1"); }}, this);
    RootViewHooks rootHooks;
    rootHooks.settingsOpen = [this](bool open) {
        ShellSettingsWindow& settings = ShellSettingsWindow::shared();
        settings.setStore(store_.get());
        if (open) settings.show(*store_);
        else settings.orderOut();
    };
    rootHooks.offerTour = [] { GuidedTour::shared().offer(); };
    ShellMenusHooks menuHooks;
    menuHooks.quit = [this] { quit(); };
    shell_ = &shell;
    wireActions();
    window_ = new MainWindow(*store_, shell, std::move(rootHooks), std::move(menuHooks), badge_.get());
    delegate_->setWindow(window_, [w = window_] { return w ? w->facts() : WindowFacts{}; });
    connect(window_, &MainWindow::quitRequested, this, [this] { quit(); });
    connect(delegate_, &AppDelegate::dumpMenuRequested, this, [this] {
        QTextStream out(stdout);
        const int status = dumpMenu(window_ ? window_->menuBar() : nullptr, out);
        store_->shutdown();
        QCoreApplication::exit(status);
    });
    if (qApp) connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { delegate_->terminate(); });
}

TolvaneApp::~TolvaneApp() {
    if (router_) router_->stop();
    // Everything that watches the store goes before it: the windows, the router, the delegate.
    delete window_.data();
    delete router_.data();
    delete delegate_;
    delegate_ = nullptr;
    ShellSettingsWindow::shared().setStore(nullptr);
    store_.reset();
}

void TolvaneApp::wireActions() {
    ShellActionHooks& hooks = ShellActions::hooks();
    hooks.showSettings = [](TolvaneStore& store) {
        ShellSettingsWindow::shared().setStore(&store);
        ShellSettingsWindow::shared().show(store);
    };
    hooks.hideSettings = [](TolvaneStore& store) {
        ShellSettingsWindow::shared().setStore(&store);
        ShellSettingsWindow::shared().orderOut();
    };
    hooks.snoozeEvacuation = [](double until) { PowerWatch::snoozedUntil() = until; };
    hooks.startTour = [](TolvaneStore& store, int stop) { GuidedTour::shared().start(store, stop); };
    GuidedTour::shared().windows().showSettings = [](TolvaneStore& store) {
        ShellSettingsWindow::shared().setStore(&store);
        ShellSettingsWindow::shared().show(store);
    };
    GuidedTour::shared().windows().orderOutSettings = [](TolvaneStore& store) {
        ShellSettingsWindow::shared().setStore(&store);
        ShellSettingsWindow::shared().orderOut();
    };
    HoldToQuit::shared().platform().terminate = [this] { quit(); };
    // A held Ctrl+W closes what is open and stops there: only a fresh press closes the main
    // window, which quits.
    hooks.keyHeld = [self = QPointer<TolvaneApp>(this)] {
        return self && self->heldKeys_ && self->heldKeys_->repeating();
    };
    hooks.closeKeyWindow = [] {
        if (QWidget* target = QApplication::activeWindow()) target->close();
    };
}

void TolvaneApp::start() {
    // The first keys go to the sidebar's filter, placed before the window shows, so that its
    // activation announces that named field, never the bare window.
    ShellNotifications::shared().postFocusFilter();
    window_->show();
    // A display without a window manager activates no window: the keys, and a reader, would find
    // nothing focused until something asked.
    window_->activateWindow();
    QCoro::connect(startup(), this, [] {});
}

QCoro::Task<void> TolvaneApp::startup() {
    QPointer<TolvaneApp> self(this);
    delegate_->setStore(store_.get());
    co_await store_->launch();
    if (!self || quitting_) co_return;
    delegate_->install();
    delegate_->updateVisibility();
    if (!router_) {
        router_ = new KeyRouter(*store_, *shell_, HoldToQuit::shared(), this);
        router_->hooks().tourStep = [] { return GuidedTour::shared().step(); };
        router_->hooks().tourGo = [](int step, TolvaneStore& store) { GuidedTour::shared().go(step, store); };
        router_->hooks().tourFinish = [](TolvaneStore& store) { GuidedTour::shared().finish(store); };
        router_->hooks().tourInvitationLater = [] {
            if (!GuidedTour::shared().invitation()) return false;
            GuidedTour::shared().setInvitation(false);
            return true;
        };
        router_->install();
        heldKeys_ = new HeldKeyWatch(this);
        qApp->installEventFilter(heldKeys_);
    }
    PreviewProcess::showIfRequested(*this, env_);
}

void TolvaneApp::quit() {
    if (quitting_) return;
    quitting_ = true;
    delegate_->terminate();
    // Not quit(): that first asks every window to close, and closing the main window asks for
    // this quit again.
    QCoreApplication::exit(0);
}

void TolvaneApp::reopen() {
    if (window_) window_->bringForward();
}

}  // namespace tolvane

#include "moc_TolvaneApp.cpp"
