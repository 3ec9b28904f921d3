/*
 * Splits a move's checks into those graded as passed and the rest, and lays them out in one pass
 * at construction. The open checks become a plain column, and the passed ones go into a disclosure
 * below it, built by the same column and row helpers. A group without checks adds nothing, so an
 * empty list gives an empty widget.
 */
#include "Tolvane/Hosts/Moves/MoveCheckList.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Platform/QtText.h"

namespace tolvane {

namespace {

QWidget* moveCheckRow(const Check& check) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(int(8 * z()));
    line->addWidget(new CheckMark(q(grade(check))), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(int(2 * z()));
    // Takes the first of title, message and id that is present; a title that is present but empty
    // still wins.
    const std::string headline = check.title.value_or(check.message.value_or(check.id.value_or("")));
    texts->addWidget(new TText(q(headline), TType::body, P::TokenName::text, 0));
    if (check.remedy && !check.remedy->empty())
        texts->addWidget(new TText(q(*check.remedy), TType::caption, P::TokenName::text2, 0));
    line->addLayout(texts, 1);
    return row;
}

QWidget* moveCheckColumn(const std::vector<Check>& checks) {
    auto* column = new QWidget;
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(6 * z()));
    for (const Check& check : checks) box->addWidget(moveCheckRow(check));
    return column;
}

}  // namespace

MoveCheckList::MoveCheckList(const std::vector<Check>& checks, QWidget* parent) : QWidget(parent) {
    std::vector<Check> open, passed;
    // Sorting comes before the split, and push_back keeps that order within both groups. With five
    // checks of which two passed, three rows stay open and the disclosure reads "2 passed".
    for (const Check& check : sortedByGrade(checks)) (grade(check) == gradePass ? passed : open).push_back(check);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(6 * z()));
    if (!open.empty()) box->addWidget(moveCheckColumn(open));
    if (!passed.empty()) {
        box->addWidget(new TDisclosure(QString::number(passed.size()) + QStringLiteral(" passed"), std::nullopt, false,
                                       moveCheckColumn(passed)));
    }
}

}  // namespace tolvane
