#pragma once

// Keeps the keyboard inside an overlay that covers its window (a sheet's stage, the command
// palette) while it is shown: Tab and Shift+Tab go round the overlay's own controls, and focus
// that lands behind it (a control hidden under the focus, a request from elsewhere) comes back.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tolvane {

class OverlayFocus : public QObject {
    Q_OBJECT
public:
    // Watches `overlay` (its parent): holds the keyboard from its show to its hide.
    explicit OverlayFocus(QWidget* overlay);
    ~OverlayFocus() override;

    // Moves the focus to the next (or previous) control inside the overlay, wrapping round;
    // the overlay's focusNextPrevChild calls it. Always true: Tab never leaves the overlay.
    bool step(bool next);
    // Whether this overlay holds the keyboard of its window now.
    bool holding() const;
    // The overlay holding the keyboard of `window` now, if any.
    static QWidget* holder(const QWidget* window);
    // A window whose keeper places the keys when they are lost, inside an overlay too: the
    // overlay's own rule then gives way to it.
    static void setKept(QWidget* window);
    static bool kept(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);
    void hold(bool on);

    QPointer<QWidget> overlay_;
    bool returning_ = false;
};

}  // namespace tolvane
