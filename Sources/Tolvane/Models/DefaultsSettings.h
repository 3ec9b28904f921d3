#pragma once

// The "Defaults" settings pane: the runtime new sessions start with, each runtime's default
// model and effort, and overrides per host and role with the context defaults and frameworks.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/Framework.h"
#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/Models.h"

class QVBoxLayout;

namespace tolvane {

class ContextDefaultRow;
class DefaultModelCell;
class TDisclosure;
class TolvaneStore;

class DefaultsSettings : public QWidget {
    Q_OBJECT
public:
    // The settings window's framework section, built from a `framework ls` list; the pane lives
    // below the layer that owns it.
    using FrameworkSection = std::function<QWidget*(const FrameworkList&, QWidget* parent)>;
    explicit DefaultsSettings(TolvaneStore& store, QWidget* parent = nullptr, FrameworkSection framework = {});

    // Reloads the configuration document, the roster and the model defaults of `host`.
    QCoro::Task<void> load();
    // Writes the runtime of each role, stopping at the first failure, then reloads.
    QCoro::Task<void> setRuntime(std::string runtime, std::vector<std::string> roles);
    // The remembered runtime of new sessions on the scope's host ("" forgets it).
    void setRememberedRuntime(const std::string& runtime);
    void setScope(const std::string& scope);
    void setRole(const std::string& role);
    // Expanding the overrides fetches the framework list again.
    void setOverrides(bool on);
    // Reads the configuration document again, as a saved cell asks.
    void reloadConfig();

    // Lookups in the configuration document.
    std::string runtimeOf(const std::string& role) const;
    std::string runtime() const { return runtimeOf("orchestrator"); }
    DefaultRow row(const std::string& runtime, const std::string& role, const std::string& scope) const;
    std::vector<ModelEntry> models(const std::string& runtime) const;

    bool loaded() const { return loaded_; }
    bool saving() const { return saving_; }
    const std::string& host() const { return host_; }
    const std::string& scope() const { return scope_; }
    bool overrides() const { return overrides_; }
    const FrameworkList& frameworks() const { return frameworks_; }
    const std::string& rememberedRuntime() const { return remembered_; }
    const std::optional<Envelope>& failure() const { return failure_; }
    const std::vector<std::string>& failedArgs() const { return failedArgs_; }
    QString failureCommand() const;

    // The shown editors: a runtime's default cell, its override cell and its context row.
    DefaultModelCell* defaultCell(const std::string& runtime) const;
    DefaultModelCell* overrideCell(const std::string& runtime) const;
    ContextDefaultRow* contextRow(const std::string& runtime) const;
    // The framework section inside the overrides, once a list arrived.
    QWidget* frameworkSection() const { return framework_; }

private:
    // One runtime's editors in the overrides, replaced when their identity changes.
    struct Overrides {
        QVBoxLayout* box = nullptr;
        std::string cellKey, contextKey;
        DefaultModelCell* cell = nullptr;
        ContextDefaultRow* context = nullptr;
    };

    std::string fallbackHost() const;
    void setHost(const std::string& host);
    // The store asks for another host, or for the overrides, while the pane is shown.
    void followModelHost();
    void followOverridesRequest();
    void refresh();
    void build();
    QWidget* header();
    QWidget* pickers();
    QWidget* errorBlock();
    void showFrameworks(FrameworkList list);
    void syncEditors();
    DefaultModelCell* makeCell(const std::string& runtime, const std::string& role,
                               const std::optional<std::string>& host, bool inherited, QWidget* parent);
    static QCoro::Task<void> reload(QPointer<DefaultsSettings> self);
    static QCoro::Task<void> readConfig(QPointer<DefaultsSettings> self);
    static QCoro::Task<void> fetchFrameworks(QPointer<DefaultsSettings> self, int generation);
    static QCoro::Task<void> runtimeTask(QPointer<DefaultsSettings> self, std::string runtime,
                                         std::vector<std::string> roles);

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
    FrameworkList frameworks_;
    FrameworkSection makeFramework_;
    int frameworkGeneration_ = 0;
    QWidget* loading_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* pickers_ = nullptr;
    QWidget* error_ = nullptr;
    QWidget* frameworkHolder_ = nullptr;
    QWidget* framework_ = nullptr;
    TDisclosure* disclosure_ = nullptr;
    std::map<std::string, DefaultModelCell*> defaultCells_;
    std::map<std::string, Overrides> overrideEditors_;
};

}  // namespace tolvane
