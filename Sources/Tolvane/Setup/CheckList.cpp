/*
 * Turns a list of backend checks into widgets, all of it in the two constructors. CheckList splits
 * the checks into open and passed, puts the open ones in order through CheckGrouping, and makes a
 * CheckRow for each check it shows. An empty list and a list with nothing open end early with a
 * single summary line and no rows. The zoom factor is read once per constructor, so the spacing is
 * that of the moment the widget was built.
 */
#include "Tolvane/Setup/CheckList.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"
#include "Tolvane/DesignSystem/Surfaces/SheetBlocks.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Setup/CheckGrouping.h"

namespace tolvane {

namespace {

QString cleaned(const std::string& text) { return q(Fmt::clean(text)); }

TText* wrapped(const QString& text, P::TokenName color, QWidget* parent) {
    return new TText(text, TType::small, color, 0, parent);
}

}  // namespace

CheckRow::CheckRow(Check check, QWidget* parent) : QWidget(parent), check_(std::move(check)) {
    const double zf = z();
    const std::string grade = CheckGrouping::grade(check_);
    // Open means any grade other than "pass", so an "info" check also shows its remedy and
    // command.
    const bool open = grade != "pass";
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, int(2 * zf), 0, int(2 * zf));
    row->setSpacing(int(8 * zf));
    row->setAlignment(Qt::AlignTop);
    auto* markBox = new QVBoxLayout;
    markBox->setContentsMargins(0, int(2 * zf), 0, 0);
    markBox->addWidget(new CheckMark(q(grade), this));
    markBox->addStretch(1);
    row->addLayout(markBox);
    auto* column = new QVBoxLayout;
    column->setSpacing(int(2 * zf));
    // Falls from title to message to id by presence, not by content: a title that is present but
    // empty still wins over the message.
    const auto title = check_.title ? check_.title : check_.message ? check_.message : check_.id;
    column->addWidget(wrapped(cleaned(title.value_or("")), P::TokenName::text, this));
    if (check_.detail && !check_.detail->empty())
        column->addWidget(wrapped(cleaned(*check_.detail), P::TokenName::text2, this));
    if (open && check_.remedy && !check_.remedy->empty()) {
        auto* remedy = wrapped(cleaned(*check_.remedy), P::TokenName::text2, this);
        remedy->setObjectName(QStringLiteral("remedy"));
        column->addWidget(remedy);
    }
    if (open && check_.command && !check_.command->empty()) {
        // Set only in this branch, which is why commandLine() is empty for a passed check. The
        // block, the button and the chord all take this one string, so what is shown is what gets
        // copied.
        command_ = q(Shell::join(*check_.command));
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, int(2 * zf), 0, 0);
        line->setSpacing(int(8 * zf));
        auto* text = new MonoBlock(command_, 1, this);
        line->addWidget(text, 1);
        const auto key = Shortcuts::keyText(ShortcutID::copyCommand);
        copy_ = new TButton(
            QStringLiteral("Copy fix"),
            {.kind = TButtonKind::quiet, .size = TButtonSize::sm, .key = key, .help = QStringLiteral("Copy fix")},
            [c = command_] { copyPlainText(c); }, this);
        // The handler holds its own copy of the command instead of reading it from the row.
        // Without a key for copyCommand, the button is the only way to copy.
        if (key)
            ChordDispatcher::shared().claim(copy_, *key, ChordPriority::block, [c = command_] { copyPlainText(c); });
        line->addWidget(copy_);
        column->addLayout(line);
    }
    row->addLayout(column, 1);
    setMinimumHeight(28);
}

CheckList::CheckList(std::vector<Check> checks, QWidget* parent) : QWidget(parent) {
    const double zf = z();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(4 * zf));
    std::vector<Check> open, passed;
    // Passed checks keep the order they came in; only the open ones are sorted. For pass, warn,
    // fail, the rows run fail, warn, pass.
    for (const Check& c : checks) (CheckGrouping::passed(c) ? passed : open).push_back(c);
    open = CheckGrouping::sorted(std::move(open));
    // Set before the early returns, so the empty list is announced too, as "0 open checks, 0
    // passed".
    setAccessibleName(QString::number(open.size()) + QStringLiteral(" open checks, ") + QString::number(passed.size()) +
                      QStringLiteral(" passed"));
    if (checks.empty()) {
        summary_ = QStringLiteral("No checks");
        column->addWidget(new TText(summary_, TType::small, P::TokenName::text3, 1, this));
        return;
    }
    // Returning here leaves rows_ empty and passed_ null although there are checks: three passed
    // ones show as "All 3 checks passed" alone, one as "All 1 check passed".
    if (open.empty()) {
        summary_ = QStringLiteral("All ") + QString::number(passed.size()) +
                   (passed.size() == 1 ? QStringLiteral(" check") : QStringLiteral(" checks")) +
                   QStringLiteral(" passed");
        auto* line = new QHBoxLayout;
        line->setSpacing(int(8 * zf));
        line->addWidget(new CheckMark(QStringLiteral("pass"), this));
        line->addWidget(new TText(summary_, TType::small, P::TokenName::okFg, 1, this), 1);
        column->addLayout(line);
        return;
    }
    for (const Check& c : open) {
        // The row belongs to its Qt parent; rows_ only points at it and must not delete it.
        rows_.push_back(new CheckRow(c, this));
        column->addWidget(rows_.back());
    }
    // With no passed checks there is no group, and passedGroup() stays null.
    if (passed.empty()) return;
    auto* group = new QWidget;
    auto* groupColumn = new QVBoxLayout(group);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(int(4 * zf));
    for (const Check& c : passed) {
        // Passed rows are appended after the open ones, which keeps rows() in display order. They
        // are built at once, even while the group is folded.
        rows_.push_back(new CheckRow(c, group));
        groupColumn->addWidget(rows_.back());
    }
    passed_ = new TDisclosure(QString::number(passed.size()) + QStringLiteral(" passed"), std::nullopt, false, group, 0,
                              this);
    column->addWidget(passed_);
}

}  // namespace tolvane

#include "moc_CheckList.cpp"
