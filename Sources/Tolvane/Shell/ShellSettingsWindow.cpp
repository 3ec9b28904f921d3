#include "Tolvane/Shell/ShellSettingsWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>

#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Shell/Placeholders.h"
#include "Tolvane/Shell/SheetRouting.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// The window's frame under its autosave name, as "x y width height".
constexpr std::string_view frameKey = "TolvaneSettings";

std::optional<QRect> savedFrame() {
    const auto text = Preferences::standard().string(frameKey);
    if (!text) return std::nullopt;
    const QStringList parts = QString::fromStdString(*text).split(QLatin1Char(' '));
    if (parts.size() != 4) return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    const QRect r(v[0], v[1], v[2], v[3]);
    return r.isValid() ? std::optional<QRect>(r) : std::nullopt;
}

}  // namespace

ShellSettingsWindow& ShellSettingsWindow::shared() {
    static QPointer<ShellSettingsWindow> window;
    if (!window) window = new ShellSettingsWindow;
    return *window;
}

ShellSettingsWindow::ShellSettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Settings"));
    setFixedWidth(720);
    setMinimumHeight(480);
    setMaximumHeight(800);
    resize(720, 560);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, tokenColor(P::TokenName::canvas));
    setPalette(pal);
    setAutoFillBackground(true);
    stage_ = new TSheetStage(this);
    // Quitting with the window open hides nothing, so its frame is kept on the way out.
    if (qApp) {
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            if (isVisible()) saveFrame();
        });
    }
}

ShellSettingsWindow::~ShellSettingsWindow() = default;

void ShellSettingsWindow::setStore(TolvaneStore* store) {
    if (store_ == store) return;
    if (storeConnection_) disconnect(storeConnection_);
    // Content built over the old store goes with it, work it has queued included.
    delete content_.data();
    store_ = store;
    if (store_) {
        storeConnection_ = connect(store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field f) {
            if (f == TolvaneStore::Field::sheet || f == TolvaneStore::Field::settingsOpen) refreshSheet();
        });
    }
}

void ShellSettingsWindow::show(TolvaneStore& store) {
    setStore(&store);
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // Hidden at once: until it is deleted, the old content's keys would clash with the new one's.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = makeSettingsView(store, this);
    content_->setGeometry(rect());
    content_->show();
    ++generation_;
    if (!created_) {
        created_ = true;
        if (const auto saved = savedFrame()) {
            setGeometry(saved->x(), saved->y(), 720, std::clamp(saved->height(), 480, 800));
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
    }
    QWidget::show();
    raise();
    activateWindow();
    refreshSheet();
}

void ShellSettingsWindow::orderOut() {
    const bool hadKeys = isActiveWindow();
    hide();
    if (hadKeys) giveKeysBack();
}

// Without a window manager nothing activates another window when this one goes: the main window
// takes the keys back, its own focused control with them.
void ShellSettingsWindow::giveKeysBack() {
    QTimer::singleShot(0, this, [] {
        const QWidget* active = QApplication::activeWindow();
        if (active && active->isVisible()) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMainWindow*>(w) && w->isVisible() && !w->isMinimized()) {
                w->activateWindow();
                return;
            }
        }
    });
}

void ShellSettingsWindow::refreshSheet() {
    // Only an open settings window presents the store's sheet; otherwise the main window does.
    std::optional<AppSheet> sheet;
    if (store_ && store_->settingsOpen() && isVisible()) sheet = store_->sheet();
    const auto id = sheet ? std::optional<std::string>(sheet->id()) : std::nullopt;
    if (id == sheetID_) return;
    sheetID_ = id;
    stage_->present(sheet ? appSheetView(*sheet, *store_) : nullptr);
    if (sheet) {
        stage_->setGeometry(rect());
        stage_->sheet()->setPresenterWidth(720);
        stage_->raise();
    }
}

void ShellSettingsWindow::closeEvent(QCloseEvent* event) {
    orderOut();
    event->ignore();
    if (store_) store_->setSettingsOpen(false);
    refreshSheet();
}

// Closing, Escape, the tour and the settings command all hide the window: each keeps its frame.
void ShellSettingsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) saveFrame();
}

void ShellSettingsWindow::saveFrame() {
    if (!created_) return;
    const QRect g = geometry();
    Preferences::standard().set(
        frameKey, QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).toStdString());
}

void ShellSettingsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
    stage_->setGeometry(rect());
}

void ShellSettingsWindow::moveEvent(QMoveEvent* event) { QWidget::moveEvent(event); }

}  // namespace tolvane

#include "moc_ShellSettingsWindow.cpp"
