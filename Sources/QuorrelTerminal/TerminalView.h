// A widget showing one terminal surface: it keeps the newest frame the core drew and paints it,
// and hands keys, committed and composing text, focus and geometry to the surface.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>

#include "QuorrelTerminal/TerminalController.h"
#include "QuorrelTerminal/TerminalSurfaceCoordinator.h"

namespace quorrel::view {

class TerminalView : public QWidget {
    Q_OBJECT
public:
    // Every view runs its own core app; none gives one with the default settings.
    explicit TerminalView(TerminalSurfaceOptions options = {}, std::unique_ptr<TerminalController> controller = nullptr,
                          QWidget* parent = nullptr);
    ~TerminalView() override;

    TerminalSurfaceCoordinator& coordinator() { return *core_; }
    TerminalController* controller() { return controller_.get(); }
    // Replaces the view's app (its surface is made again); null leaves the view without one.
    void setController(std::unique_ptr<TerminalController> controller);
    void setConfiguration(TerminalSurfaceOptions options) { core_->setConfiguration(std::move(options)); }
    void setDelegate(TerminalSurfaceViewDelegate* delegate) {
        core_->setDelegate(delegate ? delegate->weakHandle() : WeakTerminalDelegate{});
    }
    quorrel_surface_t surface() const { return core_->surface(); }
    const QImage& frame() const { return frame_; }

    void setSurfaceVisible(bool visible) { core_->setDisplayVisible(visible); }
    // Milliseconds clamped at 0; none clears the view's own throttle.
    void setResizeThrottle(std::optional<double> milliseconds);
    void fitToSize();
    // The visible screen as text (empty without a surface).
    QString screenText() const;

Q_SIGNALS:
    void surfaceAttached();
    void surfaceDetached();
    void frameReady();
    void gridResized(int columns, int rows);
    void childExited(int exitCode);
    void closeRequested();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab belongs to the terminal

private:
    void takeNewestFrame();
    void requestTick();

    // Declared first so the surface goes before the app that made it.
    std::unique_ptr<TerminalController> controller_;
    std::unique_ptr<TerminalSurfaceCoordinator> core_;
    QImage frame_;
};

}  // namespace quorrel::view
