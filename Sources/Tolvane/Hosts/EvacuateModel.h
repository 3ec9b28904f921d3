#pragma once

// The state of the evacuation sheet of one host: the options, the dry-run plan that belongs
// to them (a reply for options changed meanwhile is dropped), and the detached start.

#include <QCoroTask>
#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/MovePlan.h"

namespace tolvane {

class TolvaneStore;

class EvacuateModel : public QObject {
    Q_OBJECT
public:
    EvacuateModel(TolvaneStore& store, std::string host, QObject* parent = nullptr);

    const std::string& host() const { return host_; }
    bool include() const { return include_; }
    const std::string& when() const { return when_; }
    // Each change of an option starts a new dry run.
    void setInclude(bool on);
    void setWhen(const std::string& when);

    std::string requestKey() const;
    std::vector<EvacuatePlan::Item> items() const;
    int moving() const;
    bool loading() const;
    const std::optional<Envelope>& error() const { return error_; }

    std::vector<std::string> argv(bool dry) const;
    std::string title() const;
    std::string primaryLabel() const;
    std::optional<std::string> disabledReason() const;
    std::string errorMessage() const;
    std::string errorCommand() const;

    QCoro::Task<void> load();
    void startLoad();
    // Starts the real evacuation detached; true when the backend took it.
    bool confirm();

Q_SIGNALS:
    void changed();

private:
    TolvaneStore& store_;
    const std::string host_;
    bool include_ = false;
    std::string when_ = "idle";
    EvacuatePlan plan_;
    std::optional<std::string> loadedKey_;
    std::optional<Envelope> error_;
};

}  // namespace tolvane
