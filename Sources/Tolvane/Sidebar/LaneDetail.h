#pragma once

// The pane of a lane in chat mode: what it runs and where, its elapsed time and exit, the
// tail of its terminal, the result it recorded and a failure block with a retry. A running
// command lane is asked again every 2 seconds while it is the shown target. An agent lane
// keeps its conversation below a short scroll area.

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Store/TermTarget.h"

class QScrollArea;
class QVBoxLayout;

namespace tolvane {

class TText;
class TolvaneStore;

class LaneDetail : public QWidget {
    Q_OBJECT
public:
    // `chat`, for an agent lane, is its conversation pane, shown below the details.
    LaneDetail(TermTarget term, Unit unit, TolvaneStore& store, QWidget* chat = nullptr, QWidget* parent = nullptr);
    ~LaneDetail() override;

    // Reads the lane again from the store's latest frames; a changed task key restarts loading.
    void follow();
    // Runs `show` (and `peek` for a command unit) once, without clearing anything.
    QCoro::Task<void> load();
    // "Try again".
    void retry();
    // One step of polling, as the 2-second timer runs it.
    void poll();
    bool polling() const { return pollTimer_.isActive(); }
    // The clock of the elapsed line, in seconds since 1970.
    void setClock(std::function<double()> now);

    const Unit& unit() const { return unit_; }
    const std::optional<JSONValue>& detail() const { return detail_; }
    const std::vector<std::string>& lines() const { return lines_; }
    const std::optional<Envelope>& failure() const { return failure_; }
    const std::vector<std::string>& failedCommand() const { return failedCommand_; }
    std::string taskKey() const;
    QString elapsedLine() const;
    QScrollArea* scrollArea() const { return scroll_; }

private:
    void start();
    QCoro::Task<void> task(int generation);
    // The reply is for this pane still: its task runs and the lane is the store's target.
    bool current(int generation) const;
    void rebuild();
    QWidget* commandInfo();
    QWidget* resultCard();
    void refreshElapsed();

    TermTarget term_;
    Unit unit_;
    QPointer<TolvaneStore> store_;
    bool command_;
    std::optional<JSONValue> detail_;
    std::vector<std::string> lines_;
    std::optional<Envelope> failure_;
    std::vector<std::string> failedCommand_;
    int retry_ = 0;
    std::string key_;
    int generation_ = 0;
    bool startedFinished_ = false;
    QTimer pollTimer_;
    QTimer elapsedTimer_;
    std::function<double()> now_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentBox_ = nullptr;
    QPointer<TText> elapsed_;
};

}  // namespace tolvane
