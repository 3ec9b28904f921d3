#pragma once

// The keyboard reference: every command with a key, in named groups, narrowed by a filter and
// laid out in one or two balanced columns, with a legend of the unit status glyphs.

#include <QString>
#include <utility>
#include <vector>

#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Keyboard/ShownKeys.h"

class QGridLayout;
class QVBoxLayout;

namespace tolvane {

class TField;

class ShortcutsSheet : public TSheet {
    Q_OBJECT
public:
    struct Group {
        QString id;  // the title
        std::vector<Shortcut> rows;
    };

    // `dismiss` closes the sheet (Done and Escape).
    ShortcutsSheet(QString initialFilter, std::function<void()> dismiss, QWidget* parent = nullptr);

    // The groups shown for a filter text, each row listed once.
    static std::vector<Group> groups(const QString& filter);
    // The chords a group shows for a row where the keys are (the place they go back to when the
    // sheet closes), as written on the key caps: an app-wide command shows only the keys that run
    // it there. The Terminal group shows its rows as a focused terminal takes them.
    static QStringList keys(const Group& group, const Shortcut& row, KeysAt at);
    // Left and right columns: the first split with the smallest heavier side.
    static std::pair<std::vector<Group>, std::vector<Group>> balanced(const std::vector<Group>& groups);

    TField* filterField() const { return field_; }
    // The group titles shown now, left column first.
    QStringList shownGroups() const;
    bool twoColumns() const { return twoColumns_; }
    bool legendShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    TField* field_;
    QWidget* listing_;
    QWidget* legend_;
    QString filter_;
    KeysAt at_;
    std::vector<Group> shown_;
    bool twoColumns_ = false;
};

}  // namespace tolvane
