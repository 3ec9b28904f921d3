// The app's terminal view: files dropped on it go to its owner, typing or pasting that submits
// a line is reported before it reaches the terminal, and assistive technology sees a terminal
// text area that takes text. Its colour scheme is the look the app draws in.
#pragma once

#include <QPointer>
#include <QUrl>
#include <functional>

#include "QuorrelTerminal/TerminalView.h"
#include "Tolvane/Platform/SystemLog.h"

class QMimeData;

namespace tolvane {

class SystemAppearance;
class ThemeState;

class TolvaneQuorrelView : public quorrel::view::TerminalView {
    Q_OBJECT
public:
    explicit TolvaneQuorrelView(quorrel::view::TerminalSurfaceOptions options = {},
                                std::unique_ptr<quorrel::view::TerminalController> controller = nullptr,
                                QWidget* parent = nullptr);

    std::function<void(const QList<QUrl>&)> onDropFiles;
    std::function<void()> onSubmit;

    // Takes its colour scheme from the look of `themes` and `system` (the shared ones from the
    // start) and follows their changes.
    void followAppearance(ThemeState& themes, SystemAppearance& system);

    // The app's own file selection (a JSON array of absolute paths) wins over file URLs.
    static QList<QUrl> droppedURLs(const QMimeData& mime);
    bool dropHighlighted() const { return highlight_; }

    // Where the first terminal whose renderer cannot draw says why, once per process (every
    // pane would say the same); the system log unless replaced.
    static LogSink& rendererLog();
    static bool rendererProblemLogged;

    using TerminalView::paste;

public Q_SLOTS:
    // The Edit menu's commands on the terminal, as Ctrl+Shift+C and Ctrl+Shift+V do: the
    // selection to the clipboard, the clipboard typed in (a line break in it submits).
    void copy();
    void paste();
    void selectAll();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    quorrel::view::TerminalColorScheme appearanceColorScheme() const override;
    // A line break in a paste submits.
    void pasteRead(const QString& text) override;

private:
    void highlightDrop(bool on);
    bool highlight_ = false;
    QPointer<ThemeState> themes_;
    QPointer<SystemAppearance> system_;
};

}  // namespace tolvane
