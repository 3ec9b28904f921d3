#pragma once

// The "Doctor" sheet: a one-line summary of a list of backend checks, the checks, and a copyable
// plain-text report.

#include <QString>
#include <vector>

#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Model/Inventory.h"

namespace tolvane {

class TolvaneStore;

namespace ChecksSummary {
// The check's kind: its level, else its status, else "info".
std::string kind(const Check& check);
// "2 failed · 1 warning", "3 warnings", or "All n checks passed".
QString summary(const std::vector<Check>& checks);
// One line per check: KIND, headline, detail, remedy, the present ones joined by two blanks.
QString report(const std::vector<Check>& checks);
}  // namespace ChecksSummary

class ChecksSheet : public TSheet {
    Q_OBJECT
public:
    ChecksSheet(std::vector<Check> checks, TolvaneStore& store, QWidget* parent = nullptr);
    void copyReport() const;
    TButton* copyButton() const { return copy_; }
    TButton* doneButton() const { return done_; }

private:
    std::vector<Check> checks_;
    TButton* copy_ = nullptr;
    TButton* done_ = nullptr;
};

}  // namespace tolvane
