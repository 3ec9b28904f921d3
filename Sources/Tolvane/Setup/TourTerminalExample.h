#pragma once

// The static picture of a unit's terminal (and, at the details stop, its details panel) that
// the guided tour lays over the detail column at stops 3 and 4 while no terminal is selected,
// so that those stops always have something to point at.

#include <QPointer>
#include <QWidget>

namespace tolvane {

class TolvaneStore;

class TourTerminalExample : public QWidget {
    Q_OBJECT
public:
    // Lays itself over `host` (the detail column) while the tour asks for it.
    TourTerminalExample(TolvaneStore& store, QWidget* host);

    // Whether the picture belongs on screen now: stop 3 or 4 and no terminal selected.
    bool wanted() const;
    QWidget* panel() const { return panel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuild(bool details);

    TolvaneStore& store_;
    QWidget* host_;
    QPointer<QWidget> body_;
    QPointer<QWidget> panel_;
    int builtStop_ = -1;
};

}  // namespace tolvane
