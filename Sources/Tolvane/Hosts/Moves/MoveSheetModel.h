#pragma once

// What the move sheet does: the preflight `move check` (only the newest reply for the
// current timing counts), the choices of timing and leave-behind items, and the move itself.

#include <QCoroTask>
#include <QObject>
#include <QUuid>
#include <optional>
#include <string>

#include "Tolvane/Hosts/Moves/MoveSheetState.h"
#include "Tolvane/Model/Envelope.h"

namespace tolvane {

class TolvaneStore;

class MoveSheetModel : public QObject {
    Q_OBJECT
public:
    MoveSheetModel(TolvaneStore& store, PendingMove pending, QObject* parent = nullptr);

    const MoveSheetState& state() const { return state_; }
    bool checking() const { return checking_; }
    bool busy() const { return busy_; }
    const std::optional<Envelope>& error() const { return error_; }
    const std::optional<std::string>& checkedWhen() const { return checkedWhen_; }

    std::string title() const;
    std::string subtitle() const;
    std::string primaryLabel() const;
    // Whether the Move button may be pressed now.
    bool canPress() const;
    std::optional<std::string> disabledReason() const;
    std::string errorMessage() const;
    // The preflight's command line, whatever failed: the error block's retry runs it.
    std::string errorCommand() const;

    // A change of timing starts a new preflight; the same value starts nothing.
    void setWhen(const std::string& when);
    void setLeave(const std::string& id, bool on);

    QCoro::Task<void> check();
    QCoro::Task<void> move();
    // Fire-and-forget forms for buttons and chords.
    void startCheck();
    void startMove();

Q_SIGNALS:
    void changed();
    void dismissed();

private:
    void applyReport(const Envelope& reply, const std::string& when);

    TolvaneStore& store_;
    MoveSheetState state_;
    bool checking_ = true;
    bool busy_ = false;
    std::optional<Envelope> error_;
    QUuid checkID_ = QUuid::createUuid();
    std::optional<std::string> checkedWhen_;
};

}  // namespace tolvane
