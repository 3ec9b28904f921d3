#pragma once

// The one place that decides where the main window's keys go when no one asked them to move.
// Only the user moves them: a frame or a rebuild that takes away the control with the keys hands
// them to the control made anew in its place (same class and name), with the text, caret and
// selection it had; failing that, to what took its place in the same part of the window (a
// composer's read-only footer, and back); inside an open sheet or the palette, to its first
// control; only then to the shown pane's composer or terminal, else the sidebar list. A key that
// arrives while the keys are on nothing goes there too, and the window active again after another
// (Settings) finds its keys on the successor of the control they were on.

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

#include "Tolvane/DesignSystem/FocusChain.h"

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
    // What the control with the keys was, kept while it has them so a successor can take over.
    struct Held {
        QPointer<QWidget> widget;
        std::optional<FocusChain::Spot> spot;
        // The nearest part it sits in that names its place, and that part's parent.
        QString place;
        QPointer<QWidget> placeParent;
        // A field's state as the user left it.
        bool field = false;
        QString text;
        int anchor = 0;
        int position = 0;
    };

    void later(int turns);
    void afterChoice();
    QWidget* focus() const;
    void hold(QWidget* now);
    void noteField();
    bool toSuccessor();
    bool toPlace();

    QPointer<QWidget> window_;
    Held held_;
    std::vector<QMetaObject::Connection> watching_;
    bool pending_ = false;
};

}  // namespace tolvane
