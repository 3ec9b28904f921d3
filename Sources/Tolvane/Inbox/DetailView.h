#pragma once

// The detail column's page when no unit is selected and no session is being started (the root
// view shows those itself): Needs You, Moves or History, on the theme's backdrop.

#include <QPointer>
#include <QWidget>

#include "Tolvane/Inbox/NeedsYouPane.h"

namespace tolvane {

class ShellState;
class TolvaneStore;

// What the Needs You page offers before there is anything to do.
struct DetailPanes {
    FirstSteps firstSteps;
};

class DetailView : public QWidget {
    Q_OBJECT
public:
    enum class Route { needsYou, moves, history };

    DetailView(TolvaneStore& store, ShellState& shell, DetailPanes panes = {}, QWidget* parent = nullptr);

    // The sidebar's page.
    static Route route(const ShellState& shell);
    Route shownRoute() const { return route_; }
    QWidget* pane() const { return pane_; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* make(Route route);

    TolvaneStore& store_;
    ShellState& shell_;
    DetailPanes panes_;
    Route route_ = Route::needsYou;
    QPointer<QWidget> pane_;
    bool built_ = false;
};

}  // namespace tolvane
