#pragma once

// The framework section of the Defaults pane: the active framework, its own settings one by
// one, and its checks on this machine.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Framework.h"
#include "Tolvane/Model/Inventory.h"

class QVBoxLayout;

namespace tolvane {

class TButton;
class TolvaneStore;

// One setting: a switch, a choice or a text field, seeded once from the stored value.
class FrameworkSettingRow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { toggle, choice, text };
    FrameworkSettingRow(TolvaneStore& store, FrameworkSetting item, QWidget* parent = nullptr);

    static Kind kind(const FrameworkSetting& item);
    // The stored value (or the default) as text: booleans "true"/"false", else the display text.
    static std::string seed(const FrameworkSetting& item);
    const FrameworkSetting& item() const { return item_; }
    // A newer description of the same setting: the editor follows it, the text stays.
    void setItem(FrameworkSetting item);
    const std::string& value() const { return value_; }
    void setValue(std::string value);
    // Sends `framework settings KEY VALUE` through the store; nothing without a key.
    void save();

private:
    void build();
    TolvaneStore& store_;
    FrameworkSetting item_;
    std::string value_;
    QWidget* editor_ = nullptr;
};

// The rows are kept by setting key across the store's reloads of the framework description,
// so a row seeds only when it is created and what the operator typed stays. A reload drops the
// rows of vanished keys and adds rows for new ones; validating touches only the checks.
class FrameworkSettings : public QWidget {
    Q_OBJECT
public:
    FrameworkSettings(TolvaneStore& store, FrameworkList frameworks, bool loaded, QWidget* parent = nullptr);

    QCoro::Task<void> validate();
    // The popup's items: the installed frameworks, or the active one alone.
    static std::vector<FrameworkEntry> entries(const FrameworkList& frameworks, const FrameworkDescribe& active);
    static QString subtitle(const FrameworkEntry& entry);
    void use(const FrameworkEntry& entry);
    const std::optional<std::vector<Check>>& checks() const { return checks_; }
    bool validating() const { return validating_; }

private:
    struct KeyedRow {
        std::string id;
        FrameworkSettingRow* row;
    };
    static QCoro::Task<void> validateTask(QPointer<FrameworkSettings> self, TolvaneStore& store);
    void build();
    void showActive();
    void syncRows();
    void showChecks();

    TolvaneStore& store_;
    FrameworkList frameworks_;
    bool loaded_;
    std::optional<std::vector<Check>> checks_;
    bool validating_ = false;
    QVBoxLayout* column_ = nullptr;
    QWidget* active_ = nullptr;
    QVBoxLayout* rowColumn_ = nullptr;
    QWidget* none_ = nullptr;
    std::vector<KeyedRow> rows_;
    TButton* validateButton_ = nullptr;
    QWidget* checksRow_ = nullptr;
};

}  // namespace tolvane
