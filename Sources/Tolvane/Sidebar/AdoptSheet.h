#pragma once

// The sheet that names the agent of a foreign terminal pane and hands it to the backend, which
// restarts it under management as an orchestrator at its next idle moment. The command runs
// detached: the sheet closes as soon as it started.

#include <QPointer>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/OtherPane.h"
#include "Tolvane/Sidebar/SheetParts.h"

class QVBoxLayout;

namespace tolvane {

class TField;
class TolvaneStore;

class AdoptSheet : public TSheet {
    Q_OBJECT
public:
    AdoptSheet(std::string host, OtherPane pane, TolvaneStore& store, QWidget* parent = nullptr);

    // "adopt", the pane, "--reparent", "--role", "orchestrator", "--as", the name as typed,
    // "--wait", "14400"; the failure envelope when the pane reference is refused.
    static std::expected<std::vector<std::string>, Envelope> argv(const OtherPane& pane, const std::string& name);

    void adopt();
    void setName(const QString& name);
    TField* nameField() const { return field_; }
    TSheetActions* actions() const { return actions_; }
    ErrorBlock* errorBlock() const { return error_.block(); }
    const std::optional<Envelope>& error() const { return error_.reply(); }

private:
    AdoptSheet(std::string host, OtherPane pane, TolvaneStore& store, QWidget* content, TSheetActions* footer,
               QWidget* parent);
    void follow();

    TolvaneStore& store_;
    std::string host_;
    OtherPane pane_;
    QVBoxLayout* box_;
    TField* field_ = nullptr;
    TSheetActions* actions_ = nullptr;
    SheetParts::FollowingErrorBlock error_;
};

}  // namespace tolvane
