/*
 * Runs a preview from launch to exit status, driven by environment variables. install() registers
 * a hook; when it fires, showIfRequested() lists the screens or picks one, and a coroutine
 * prepares the store before render() builds and shows the window. If a snapshot is asked for, a
 * timer later calls finishScreen(), which writes the picture and the optional trace, runs the
 * layout checks and returns a status that ends the process. Without a snapshot the window simply
 * stays open. The chosen screen and its context must live until that timer has fired, since they
 * are held by reference.
 */
#include "Tolvane/Preview/PreviewWindow.h"

#include <QApplication>
#include <QCoroTask>
#include <QFile>
#include <QImageWriter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/LayoutAssert.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Preview/KeyPlayback.h"
#include "Tolvane/Preview/PreviewSelection.h"
#include "Tolvane/Preview/PreviewTrace.h"
#include "Tolvane/Setup/GuidedTour.h"
#include "Tolvane/Shell/PreviewProcess.h"
#include "Tolvane/Shell/RootView.h"
#include "Tolvane/Shell/TolvaneApp.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::PreviewWindow {

namespace {

// A guarded pointer, so window() gives null once the window has been destroyed.
QPointer<QWidget>& shownWindow() {
    static QPointer<QWidget> window;
    return window;
}

// Set by each present(), true for sheets and settings, and read through ownsScopedKeys().
bool scopedKeys = false;

// The preview window: canvas behind whatever it shows, following the theme.
class PreviewKeyWindow : public QWidget {
public:
    explicit PreviewKeyWindow(bool titled)
        : QWidget(nullptr, titled ? Qt::Window : Qt::Window | Qt::FramelessWindowHint) {
        // Closing just hides the window, so pointers kept for the later snapshot stay valid.
        setAttribute(Qt::WA_DeleteOnClose, false);
        if (titled) setWindowTitle(QStringLiteral("Tolvane"));
        setAutoFillBackground(true);
        // Called once by hand, because the signal connected below only reports later theme
        // changes.
        repaintCanvas();
        connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, [this] { repaintCanvas(); });
        auto* layout = new QVBoxLayout(this);
        // No margins, so the host is exactly as wide as the window; the width check for settings
        // relies on that.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

private:
    void repaintCanvas() {
        // Starts from the current palette and replaces one role, leaving text and control colours
        // as they are.
        QPalette pal = palette();
        pal.setColor(QPalette::Window, tokenColor(P::TokenName::canvas));
        setPalette(pal);
        update();
    }
};

// A sheet shown over the main view, which takes no input.
class BackdropHost : public QWidget {
public:
    BackdropHost(QWidget* root, TSheet* sheet) : root_(root) {
        root_->setParent(this);
        // Disabling the main view keeps clicks and focus away from it while the sheet is shown
        // above.
        root_->setEnabled(false);
        stage_ = new TSheetStage(this);
        stage_->present(sheet);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // There is no layout here, as one would place the two side by side. Both fill the whole
        // area and the stage is raised to stay on top.
        root_->setGeometry(rect());
        stage_->setGeometry(rect());
        stage_->raise();
    }

private:
    QWidget* root_;
    TSheetStage* stage_;
};

// Asks the widget first, then its layout, for the height at this width. The size hint comes last
// because it ignores the width, so wrapped text could be cut off.
double pageHeight(QWidget* host, int width) {
    if (host->hasHeightForWidth()) return host->heightForWidth(width);
    if (QLayout* layout = host->layout(); layout && layout->hasHeightForWidth())
        return layout->totalHeightForWidth(width);
    return host->sizeHint().height();
}

QWidget* wrap(QWidget* view, const Screen& screen, Context& context, Size size) {
    // Anything but a sheet with a requested backdrop is returned unwrapped, and so is a sheet
    // screen whose view is not a TSheet.
    if (!screen.kind.is(Kind::Case::sheet) || !sheetBackdrop(size, context.env)) return view;
    auto* sheet = qobject_cast<TSheet*>(view);
    if (!sheet) return view;
    return new BackdropHost(new RootView(context.store, context.shell), sheet);
}

// The size used when none is fixed for the screen. A sheet hinting 500 by 480 becomes 500 by 640,
// and a page hinting 150 wide is measured and shown at 200.
QSizeF fittingSize(QWidget* host, const Kind& kind) {
    const QSize hint = host->sizeHint();
    const double width = std::max<double>(hint.width(), 200);
    const double natural = kind.is(Kind::Case::page) ? pageHeight(host, static_cast<int>(width)) : hint.height();
    const double minimum = kind.is(Kind::Case::sheet) ? 640 : 120;
    return {width, std::max(natural, minimum)};
}

// Ends the event loop at once: a normal quit first asks every window to close, and the main
// window declines.
// Deferred to the event loop, which may not run yet when the store launched at once.
void quitNormally(TolvaneApp& app) {
    QTimer::singleShot(0, &app, [&app] {
        app.store().shutdown();
        QCoreApplication::exit(0);
    });
}

// Flushes each line, so messages are out before the process ends abruptly.
void logLine(const QString& line) { std::cerr << line.toStdString() << std::endl; }

// _Exit runs no destructors and no exit handlers and flushes nothing, hence the two flushes by
// hand.
void endProcess(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// Keys act on real hosts unless the runner answers from fixtures, so only mock runs play them.
bool mayPlayKeys(const TolvaneStore& store) { return dynamic_cast<MockCLI*>(store.cli().get()) != nullptr; }

void applyLegacy(Context& context) {
    TolvaneStore& store = context.store;
    if (const auto query = lookup(context.env, "TOLVANE_PALETTE")) store.setPaletteQuery(std::string(*query));
    if (const auto offer = lookup(context.env, "TOLVANE_EVACUATE_OFFER")) store.setEvacuateOffer(std::string(*offer));
    if (const auto drag = lookup(context.env, "TOLVANE_DRAG")) {
        // Splits at the first colon: "box-a:planner" is host "box-a" and unit "planner", and
        // further colons stay in the unit. Without a colon no drag is started.
        const size_t colon = drag->find(':');
        if (colon == std::string_view::npos) return;
        store.beginDrag(MoveSource{std::string(drag->substr(0, colon)), std::string(drag->substr(colon + 1))});
    }
}

// Takes pointers, so both objects must outlive the coroutine, which may be suspended while a
// prepare waits for the CLI.
QCoro::Task<void> runScreen(const Screen* screen, Context* context, std::function<void(int)> end) {
    // Applied before the screen's own prepare, so where both set the same value the screen wins.
    applyLegacy(*context);
    if (screen->prepare) co_await screen->prepare(*context);
    render(*screen, *context, std::move(end));
}

}  // namespace

QWidget* window() { return shownWindow().data(); }
bool ownsScopedKeys() { return scopedKeys; }

Presented present(const Screen& screen, Context& context) {
    const Size size = sizeClass(context.env);
    // Set before the view is made, so code that asks while the view is being built gets the answer
    // for this screen.
    scopedKeys = screen.kind.is(Kind::Case::sheet) || screen.kind.is(Kind::Case::settings);
    QWidget* host = wrap(screen.make(context), screen, context, size);

    Presented shown;
    shown.host = host;
    shown.page = screen.kind.is(Kind::Case::page);
    shown.titled = screen.kind.is(Kind::Case::window);
    shown.requested = windowSize(screen.kind, size, context.env);
    shown.content = shown.requested ? *shown.requested : fittingSize(host, screen.kind);

    auto* window = new PreviewKeyWindow(shown.titled);
    // The layout makes the window the parent of the host, which had none until now.
    window->layout()->addWidget(host);
    // Rounded up, so a fitted width of 300.2 becomes 301 and nothing is clipped.
    const QSize content(static_cast<int>(std::ceil(shown.content.width())),
                        static_cast<int>(std::ceil(shown.content.height())));
    if (screen.kind.is(Kind::Case::settings)) window->setFixedWidth(content.width());
    window->resize(content);
    window->move(160, 100);
    window->show();
    window->activateWindow();
    shown.window = window;
    shownWindow() = window;
    // Hidden, not closed: closing the main window quits the application.
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other != window && other->isVisible()) other->hide();
    }
    return shown;
}

// Returns the exit status of the screen. A failed picture does not end it early: the trace is
// still written and the checks still run.
int finishScreen(const Presented& shown, const Screen& screen, Context& context, const std::string& snapshot,
                 const std::function<void(const QString&)>& log) {
    // Layout requests wait in the event queue. They are delivered now, so the picture and the
    // measured frames show the final geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = shown.window->layout()) layout->activate();
    // A page was first sized before it was shown, when its size hint may not have been final. It
    // is measured again at the real width, unless a size was requested.
    if (shown.page && !shown.requested) {
        const double height = pageHeight(shown.host, shown.window->width());
        if (height > 0) {
            shown.window->resize(shown.window->width(), static_cast<int>(std::ceil(height)));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            shown.window->layout()->activate();
        }
    }

    bool failed = false;
    const QString path = QString::fromStdString(snapshot);
    QImageWriter writer(path, "png");
    if (writer.write(shown.window->grab().toImage())) {
        log(QStringLiteral("Tolvane snapshot: %1").arg(path));
    } else {
        log(QStringLiteral("Tolvane snapshot failed: %1").arg(writer.errorString()));
        failed = true;
    }

    // The walk runs on every snapshot so the source-list checks never depend on the trace.
    TraceInput input{screen.name, shown.host, shown.window, &context.env, &context.store, &context.shell, [] {
                         return GuidedTour::shared().step();
                     }};
    if (equals(context.env, "TOLVANE_PREVIEW_TRACE", "1")) {
        const std::string text = trace(input).dump(2);
        QFile file(QString::fromStdString(tracePath(snapshot)));
        // A short write counts as a failure just like a file that does not open.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
            log(QStringLiteral("Tolvane snapshot failed: %1: %2").arg(file.fileName(), file.errorString()));
            failed = true;
        }
    } else {
        walkViews(shown.host, screen.name);
    }
    // The next screen starts without a tour.
    GuidedTour::shared().reset();

    const QString name = QString::fromStdString(screen.name);
    // A layout violation outranks a failed picture or trace: the status is failedChecks even if
    // both happened, though the log has both.
    if (!LayoutAssert::violations().isEmpty()) {
        for (const QString& v : LayoutAssert::violations()) {
            log(QStringLiteral("Tolvane preview %1: layout violation: %2").arg(name, v));
        }
        return failedChecks;
    }
    // Widths are whole pixels, so the tolerance of half a point accepts exactly 720; 719 already
    // fails.
    if (screen.kind.is(Kind::Case::settings) && std::abs(shown.host->width() - 720.0) > 0.5) {
        log(QStringLiteral("Tolvane preview %1: Settings is %2 pt wide, expected 720")
                .arg(name, QString::number(shown.host->width(), 'f', 0)));
        return failedChecks;
    }
    return failed ? snapshotFailed : passed;
}

void render(const Screen& screen, Context& context, std::function<void(int status)> end) {
    const Presented shown = present(screen, context);
    const auto keys = lookup(context.env, "TOLVANE_KEYS");
    // Keys from the environment replace those of the screen; they are not added to them.
    const std::string list = keys ? std::string(*keys) : screen.keys.value_or("");
    if (!list.empty()) {
        if (mayPlayKeys(context.store)) {
            // The target is given as a function, so keys can follow the focus as it moves. It
            // falls back to the window when nothing in it has focus, and to null when the window
            // is gone.
            playKeys(list, [] {
                QWidget* w = window();
                if (!w) return static_cast<QObject*>(nullptr);
                return static_cast<QObject*>(w->focusWidget() ? w->focusWidget() : w);
            });
        } else {
            logLine(QStringLiteral("Tolvane preview: keys are played only in mock mode (TOLVANE_MOCK=1)"));
        }
    }
    const auto snapshot = lookup(context.env, "TOLVANE_SNAPSHOT");
    // No snapshot means an interactive preview: the end callback is never called and the window
    // stays.
    if (!snapshot) return;
    const double delay = number(context.env, "TOLVANE_SNAPSHOT_DELAY").value_or(screen.settle);
    // The delay is in seconds, so 0.25 becomes 250 ms. The window is the timer's context object:
    // if it is destroyed first, the snapshot is dropped and the end callback does not run.
    QTimer::singleShot(static_cast<int>(delay * 1000), shown.window,
                       [shown, &screen, &context, path = std::string(*snapshot), end = std::move(end)] {
                           end(finishScreen(shown, screen, context, path, logLine));
                       });
}

void showIfRequested(TolvaneApp& app, const Environment& env) {
    if (!equals(env, "TOLVANE_PREVIEW", "1")) return;
    if (equals(env, "TOLVANE_PREVIEW_LIST", "1")) {
        // The list goes to standard output and messages to standard error, so the list can be
        // piped on its own.
        std::cout << screenList() << std::flush;
        quitNormally(app);
        return;
    }
    const std::string name = requestedScreen(env);
    const Screen* chosen = screen(name);
    // A screen that is known but has no views yet is refused with the same message and status as
    // an unknown name.
    if (!chosen || !chosen->available()) {
        logLine(QStringLiteral("Tolvane preview: unknown screen %1 (TOLVANE_PREVIEW_LIST=1 lists them)")
                    .arg(QString::fromStdString(name)));
        endProcess(unknownScreen);
        return;
    }
    // One preview process shows one screen: its context lives as long as the process.
    static auto* context = new Context{app.store(), ShellState::shared(), env};
    // Success leaves through the event loop with the store shut down. Other results end the
    // process on the spot, so the status reaches the caller whatever the windows or the store are
    // doing.
    auto end = [&app](int status) {
        if (status == passed) quitNormally(app);
        else endProcess(status);
    };
    // The screen starts 300 ms later from the event loop. The context is static, so the lambda
    // uses it without capturing it.
    QTimer::singleShot(300, &app,
                       [chosen, end, &app] { QCoro::connect(runScreen(chosen, context, end), &app, [] {}); });
}

// Only stores the hook; call it before the application reaches the point where the hook is run, or
// no preview is shown.
void install() {
    PreviewProcess::setShowHook([](TolvaneApp& app, const Environment& env) { showIfRequested(app, env); });
}

}  // namespace tolvane::PreviewWindow
