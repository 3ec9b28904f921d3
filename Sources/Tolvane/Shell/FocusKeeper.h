#pragma once

// Keeps the main window's keys on a control that is shown: when its focus falls to nothing or to
// a widget no longer shown, and no menu or choice is about to place it, the shown pane's composer
// or terminal takes it, else the sidebar list; a key that arrives first goes there too.

#include <QObject>
#include <QPointer>

class QWidget;

namespace tolvane {

class FocusKeeper : public QObject {
    Q_OBJECT
public:
    explicit FocusKeeper(QWidget* window);

    // Whether the window's keys are on nothing (or on a hidden widget) now.
    bool lost() const;
    // Places the keys when they are lost and nothing else is about to (a choice's hold waits,
    // unless a key has come); true when it moved them.
    bool rescue(bool forKey = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void later(int turns);
    void afterChoice();
    QWidget* focus() const;

    QPointer<QWidget> window_;
    bool pending_ = false;
};

}  // namespace tolvane
