#pragma once

// The one view of backend checks: open checks first, worst first, with their remedies and a
// copyable fix; passed checks folded into a group.

#include <QString>
#include <QWidget>
#include <vector>

#include "Tolvane/Model/Inventory.h"

namespace tolvane {

class TButton;
class TDisclosure;

// One check: its mark, title, detail and, while open, its remedy and fix command.
class CheckRow : public QWidget {
    Q_OBJECT
public:
    explicit CheckRow(Check check, QWidget* parent = nullptr);
    const Check& check() const { return check_; }
    // The fix command as shown and copied; empty without one or for a passed check.
    const QString& commandLine() const { return command_; }
    TButton* copyButton() const { return copy_; }

private:
    Check check_;
    QString command_;
    TButton* copy_ = nullptr;
};

class CheckList : public QWidget {
    Q_OBJECT
public:
    explicit CheckList(std::vector<Check> checks, QWidget* parent = nullptr);
    // The rows in the order shown, passed rows included while the group is built.
    const std::vector<CheckRow*>& rows() const { return rows_; }
    TDisclosure* passedGroup() const { return passed_; }
    // "All 3 checks passed" when nothing is open, "No checks" for none, else empty.
    const QString& summary() const { return summary_; }

private:
    std::vector<CheckRow*> rows_;
    TDisclosure* passed_ = nullptr;
    QString summary_;
};

}  // namespace tolvane
