#pragma once

// Whether a machine is ready to take agents: the backend's checks of it, the sign-in state of
// its runtimes, and a recheck.

#include <QCoroTask>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/Inventory.h"

class QBoxLayout;
class QVBoxLayout;

namespace tolvane {

class TolvaneStore;

class HostHealthSheet : public TSheet {
    Q_OBJECT
public:
    HostHealthSheet(std::string host, TolvaneStore& store, QWidget* parent = nullptr);

    const std::vector<Check>& checks() const { return checks_; }
    bool isBusy() const { return busy_; }
    const std::optional<Envelope>& failure() const { return failure_; }
    TButton* recheckButton() const { return recheck_; }
    // The failure's message and its command line, as the error block shows them.
    std::string failureMessage() const;
    std::string failureHint() const;
    std::string failureCommand() const;

    QCoro::Task<void> recheck();
    void startRecheck();

protected:
    void showEvent(QShowEvent* event) override;

private:
    HostHealthSheet(std::string host, TolvaneStore& store, QWidget* content, QWidget* footer, QWidget* parent);
    void refresh();

    const std::string host_;
    TolvaneStore& store_;
    QBoxLayout* contentBox_;
    QPointer<QWidget> rows_;
    QPointer<QWidget> error_;
    TButton* recheck_ = nullptr;
    std::vector<Check> checks_;
    bool busy_ = false;
    std::optional<Envelope> failure_;
    bool started_ = false;
};

}  // namespace tolvane
