#pragma once

// One sheet for one text about a managed unit: its new name, or a message for its agent. A
// failure keeps the sheet open with the text and the error, except a message the unit was not
// ready for, which the store's toast offers to send again.

#include <QCoroTask>
#include <QPointer>
#include <optional>
#include <string>

#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Sidebar/SheetParts.h"

class QVBoxLayout;

namespace tolvane {

class TField;
class TTextArea;
class TolvaneStore;

class UnitTextSheet : public TSheet {
    Q_OBJECT
public:
    UnitTextSheet(std::string host, Unit unit, bool rename, TolvaneStore& store, QWidget* parent = nullptr);

    void submit();
    QString text() const;
    void setText(const QString& text);
    TField* nameField() const { return field_; }
    TTextArea* messageArea() const { return area_; }
    TSheetActions* actions() const { return actions_; }
    ErrorBlock* errorBlock() const { return error_.block(); }
    // The primary button's disabled reason now, if it is disabled.
    std::optional<QString> disabledReason() const;

private:
    UnitTextSheet(std::string host, Unit unit, bool rename, TolvaneStore& store, QWidget* content,
                  TSheetActions* footer, QWidget* parent);
    void follow();
    QCoro::Task<void> run(std::string text);

    TolvaneStore& store_;
    std::string host_;
    std::string name_;
    bool rename_;
    bool busy_ = false;
    QVBoxLayout* box_;
    TField* field_ = nullptr;
    TTextArea* area_ = nullptr;
    TSheetActions* actions_;
    SheetParts::FollowingErrorBlock error_;
};

}  // namespace tolvane
