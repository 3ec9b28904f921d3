#pragma once

// "Sessions at once" of one machine: a stepper over its slot limit with the slots in use, sent
// to the backend once the stepper has rested for 0.6 s, and the failure of the last change.

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/Inventory.h"

class QVBoxLayout;

namespace tolvane {

class TStepper;
class TText;
class TolvaneStore;

class HostSlotsRow : public QWidget {
    Q_OBJECT
public:
    HostSlotsRow(TolvaneStore& store, InventoryHost host, QWidget* parent = nullptr);

    static std::vector<std::string> command(const std::string& host, int n);
    // The host's own slot count, else its frame's capacity; the slots in use from the frame.
    std::optional<std::int64_t> configured() const;
    std::optional<std::int64_t> used() const;

    double value() const { return value_; }
    // An operator's choice, as the stepper makes it: sent after 0.6 s at rest.
    void choose(double value);
    const std::optional<Envelope>& failure() const { return failure_; }
    std::string failureMessage() const;
    std::string failureCommand() const;
    // The wait ends now (tests, and nothing else, cut it short).
    void flush();
    bool waiting() const { return debounce_.isActive(); }
    TStepper* stepper() const { return stepper_; }

private:
    QCoro::Task<void> commit(int n);
    void follow();
    void refresh();

    TolvaneStore& store_;
    const InventoryHost host_;
    double value_ = 0;
    bool chosen_ = false;
    std::optional<std::int64_t> lastConfigured_;
    std::optional<Envelope> failure_;
    QTimer debounce_;
    TStepper* stepper_ = nullptr;
    TText* inUse_ = nullptr;
    QPointer<QWidget> error_;
    QVBoxLayout* box_ = nullptr;
};

}  // namespace tolvane
