#pragma once

// The "Defaults" settings pane: the runtime new sessions start with, each runtime's default
// model and effort, and overrides per host and role with the context defaults.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/Models.h"

class QVBoxLayout;

namespace tolvane {

class TolvaneStore;

class DefaultsSettings : public QWidget {
    Q_OBJECT
public:
    explicit DefaultsSettings(TolvaneStore& store, QWidget* parent = nullptr);

    // Reloads the configuration document, the roster and the model defaults of `host`.
    QCoro::Task<void> load();
    // Writes the runtime of each role, stopping at the first failure, then reloads.
    QCoro::Task<void> setRuntime(std::string runtime, std::vector<std::string> roles);
    // The remembered runtime of new sessions on the scope's host ("" forgets it).
    void setRememberedRuntime(const std::string& runtime);
    void setScope(const std::string& scope);
    void setRole(const std::string& role);

    // Lookups in the configuration document.
    std::string runtimeOf(const std::string& role) const;
    std::string runtime() const { return runtimeOf("orchestrator"); }
    DefaultRow row(const std::string& runtime, const std::string& role, const std::string& scope) const;
    std::vector<ModelEntry> models(const std::string& runtime) const;

    bool loaded() const { return loaded_; }
    bool saving() const { return saving_; }
    const std::string& host() const { return host_; }
    const std::string& scope() const { return scope_; }
    const std::string& rememberedRuntime() const { return remembered_; }
    const std::optional<Envelope>& failure() const { return failure_; }
    const std::vector<std::string>& failedArgs() const { return failedArgs_; }
    QString failureCommand() const;

private:
    void rebuild();
    static QCoro::Task<void> reload(QPointer<DefaultsSettings> self);
    static QCoro::Task<void> runtimeTask(QPointer<DefaultsSettings> self, std::string runtime,
                                         std::vector<std::string> roles);
    void reloadConfig();

    TolvaneStore& store_;
    std::string host_;
    std::string scope_;
    std::string role_ = "orchestrator";
    bool overrides_ = false;
    ModelsList roster_;
    ModelsDefaults defaults_;
    std::optional<JSONValue> config_;
    bool loaded_ = false;
    bool saving_ = false;
    std::string remembered_;
    std::optional<Envelope> failure_;
    std::vector<std::string> failedArgs_;
    bool failureFromLoad_ = false;
    QWidget* body_ = nullptr;
};

}  // namespace tolvane
