#include "Tolvane/Shell/MainWindow.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWindow>

#include "Tolvane/Shell/FocusKeeper.h"
#include "Tolvane/Shell/ShellToolbar.h"
#include "Tolvane/Store/DockBadge.h"
#include "Tolvane/Store/ShellState.h"

namespace tolvane {

bool chatVisible(const WindowFacts& f) { return f.shown && !f.minimised && f.exposed && !f.locked; }

namespace {

// While the menu bar holds the keyboard (Alt, or Escape back from one of its menus), the title
// that has the keys is drawn as an open one: the platform style lights a title only while its
// menu is shown, which would leave the user typing into the bar with nothing on screen saying so.
class MenuBarStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuBarItem && widget && widget->hasFocus() && option->state.testFlag(State_Selected)) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                QStyleOptionMenuItem lit = *item;
                lit.state |= State_Sunken;
                QProxyStyle::drawControl(element, &lit, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

MainWindow::MainWindow(TolvaneStore& store, ShellState& shell, RootViewHooks rootHooks, ShellMenusHooks menuHooks,
                       LauncherBadge* badge, QWidget* parent)
    : QMainWindow(parent), badge_(badge), shell_(shell) {
    setObjectName(QStringLiteral("TolvaneMainWindow"));
    resize(1180, 760);
    setMinimumSize(700, 440);
    root_ = new RootView(store, shell, std::move(rootHooks), this);
    setCentralWidget(root_);
    toolbar_ = new ShellToolbar(store, shell, this);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    auto* barStyle = new MenuBarStyle;
    barStyle->setParent(menuBar());
    menuBar()->setStyle(barStyle);
    menus_ = new ShellMenus(store, shell, menuBar(), std::move(menuHooks));
    connect(root_, &RootView::titleChanged, this, [this] { retitle(); });
    if (badge_) connect(badge_, &LauncherBadge::labelChanged, this, [this] { retitle(); });
    retitle();
    shell_.setMainWindow(this);
    shell_.refreshFocus();
    new FocusKeeper(this);
}

void MainWindow::retitle() {
    const QString title = root_->title() + QStringLiteral(" — Tolvane");
    setWindowTitle(badge_ ? badge_->decorate(title) : title);
}

WindowFacts MainWindow::facts() const {
    WindowFacts f;
    f.shown = isVisible();
    f.minimised = isMinimized();
    const QWindow* handle = windowHandle();
    f.exposed = handle && handle->isExposed();
    return f;
}

void MainWindow::bringForward() {
    if (isMinimized()) showNormal();
    else show();
    raise();
    activateWindow();
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Show:
        if (windowHandle()) windowHandle()->installEventFilter(this);
        [[fallthrough]];
    case QEvent::Hide: Q_EMIT visibilityMayHaveChanged(); break;
    default: break;
    }
    return handled;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose) Q_EMIT visibilityMayHaveChanged();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) Q_EMIT visibilityMayHaveChanged();
    if (event->type() == QEvent::ActivationChange) shell_.refreshFocus();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Nothing on this desktop shows an application without a window: closing it quits, the
    // same way Quit does, and the quit closes the window.
    event->ignore();
    Q_EMIT quitRequested();
}

}  // namespace tolvane

#include "moc_MainWindow.cpp"
