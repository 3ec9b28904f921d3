#pragma once

// The details of one move as the backend reports it: where it stands among its nine phases,
// the event log, and the recovery commands the operator can copy (never run from here).

#include <QPointer>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Model/Move.h"

namespace tolvane {

class TolvaneStore;

// What the phase row shows for a loaded detail.
struct MoveStepperValues {
    std::map<std::string, std::int64_t> timings;  // first entry of each named phase
    std::optional<std::string> failed;
    std::optional<std::string> current;
    std::set<std::string> done;
    std::string focus;

    static MoveStepperValues of(const MoveShow& detail);
    // badDot failed, accent current, okDot done, else text4.
    P::TokenName dotColor(const std::string& phase) const;
    // The focus phase's duration: "999 ms", "1.5 s"; none when the timings lack it.
    std::optional<std::string> duration() const;
};

// The command of a recovery entry: a string as it is, an array's strings shell-quoted and
// joined, anything else empty.
std::string recoveryCommand(const std::optional<JSONValue>& command);

class MovePhaseStepper : public QWidget {
    Q_OBJECT
public:
    explicit MovePhaseStepper(const MoveShow& detail, QWidget* parent = nullptr);
    const MoveStepperValues& values() const { return values_; }

private:
    MoveStepperValues values_;
};

// Loads the detail once it comes on screen and shows the stepper, events and recovery.
class MoveDetailContent : public QWidget {
    Q_OBJECT
public:
    MoveDetailContent(std::string id, TolvaneStore& store, QWidget* parent = nullptr);
    const std::optional<MoveShow>& detail() const { return detail_; }
    void setDetail(MoveShow detail);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    std::string id_;
    TolvaneStore& store_;
    std::optional<MoveShow> detail_;
    QPointer<QWidget> body_;
    bool loading_ = false;
};

class MoveDetailView : public TSheet {
    Q_OBJECT
public:
    MoveDetailView(std::string id, TolvaneStore& store, QWidget* parent = nullptr);
    MoveDetailContent* content() const { return content_; }

private:
    MoveDetailView(std::string id, TolvaneStore& store, MoveDetailContent* content, QWidget* footer, QWidget* parent);
    MoveDetailContent* content_;
};

}  // namespace tolvane
