#pragma once

// The detail view of the selected target: its terminal, its lane detail or its chat pane. While
// on screen it steers the one chat session onto its target, closing and reopening the
// conversation whenever what it depends on changes.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "Tolvane/Chat/ChatNotices.h"
#include "Tolvane/Chat/ComposerDock.h"
#include "Tolvane/Chat/WorkspaceModel.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class ChatPane;
class ChatSession;
class TolvaneStore;

// The panes of other subsystems plug in here; without them a plain placeholder stands in.
struct WorkspacePanes {
    std::function<QWidget*(const TermTarget&)> terminal;
    std::function<QWidget*(const TermTarget&, const Unit&)> lane;
    NoticeCards cards;
    ComposerDock::SessionBarFactory sessionBar;
};

class UnitWorkspace : public QWidget {
    Q_OBJECT
public:
    UnitWorkspace(TermTarget term, TolvaneStore& store, WorkspacePanes panes = {}, QWidget* parent = nullptr);
    ~UnitWorkspace() override;

    const TermTarget& term() const { return term_; }
    WorkspacePane shownPane() const { return shown_; }
    QWidget* pane() const { return pane_; }
    ChatPane* chatPane() const;
    // How many times the conversation task ran (tests follow the re-runs).
    int conversationRuns() const { return runs_; }

private:
    void update();
    // The lane's own pane; an agent lane keeps its conversation below it.
    QWidget* laneDetail(const Unit& unit);
    ChatPane* newChatPane(ChatSession& session);
    QCoro::Task<void> conversationTask(int generation);
    QCoro::Task<void> dialogTask();
    void ensureSession();
    ChatSession* chat() const;
    bool selected() const;

    TermTarget term_;
    QPointer<TolvaneStore> store_;
    WorkspacePanes panes_;
    QPointer<QWidget> pane_;
    WorkspacePane shown_ = WorkspacePane::chat;
    bool built_ = false;
    std::string identity_;
    std::optional<std::string> dialog_;
    int generation_ = 0;
    int runs_ = 0;
};

}  // namespace tolvane

namespace tolvane {

// The detail area's host of the workspace: one workspace per selected target (a new target
// replaces it), and the given fallback view while no target is selected.
class WorkspaceHost : public QWidget {
    Q_OBJECT
public:
    WorkspaceHost(TolvaneStore& store, QWidget* fallback, WorkspacePanes panes = {}, QWidget* parent = nullptr);
    UnitWorkspace* workspace() const { return workspace_; }

private:
    void sync();

    QPointer<TolvaneStore> store_;
    QWidget* fallback_;
    WorkspacePanes panes_;
    QPointer<UnitWorkspace> workspace_;
};

}  // namespace tolvane
