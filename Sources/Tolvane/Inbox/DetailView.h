#pragma once

// The detail column: a session being started, the selected unit's workspace, or the sidebar
// page (Needs You, Moves, History), on the theme's backdrop.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "Tolvane/Inbox/NeedsYouPane.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class SessionLaunch;
class ShellState;
class TolvaneStore;

// The panes of other parts of the application that the column shows; a missing one is stood
// in for by a short note.
struct DetailPanes {
    std::function<QWidget*(std::shared_ptr<SessionLaunch>)> sessionWorkspace;  // a started session
    std::function<QWidget*(std::shared_ptr<SessionLaunch>)> newSession;        // a draft
    std::function<QWidget*(const TermTarget&)> unitWorkspace;                  // a selected unit
    FirstSteps firstSteps;
};

class DetailView : public QWidget {
    Q_OBJECT
public:
    enum class Route { sessionWorkspace, newSession, unitWorkspace, needsYou, moves, history };

    DetailView(TolvaneStore& store, ShellState& shell, DetailPanes panes = {}, QWidget* parent = nullptr);

    // The first route whose condition holds.
    static Route route(const TolvaneStore& store, const ShellState& shell);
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
    std::string identity_;  // the shown unit or session, so a new one builds a fresh pane
    QPointer<QWidget> pane_;
    bool built_ = false;
};

}  // namespace tolvane
