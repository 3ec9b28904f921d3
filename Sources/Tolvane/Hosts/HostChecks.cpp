/*
 * Turns check results into widgets: rows that did not pass are listed openly, and passed ones are
 * folded behind a count. It also keeps the replaceable factory through which a host's sign-in
 * panel is made.
 */
#include "Tolvane/Hosts/HostChecks.h"

#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Hosts/HostLayouts.h"
#include "Tolvane/Platform/QtText.h"

namespace tolvane {

namespace {

// A grade outside the four known ones gets the neutral text colour.
P::TokenName gradeColor(const std::string& grade) {
    if (grade == gradeFail) return P::TokenName::badFg;
    if (grade == gradeWarn || grade == gradeWait) return P::TokenName::warnFg;
    if (grade == gradePass) return P::TokenName::okFg;
    return P::TokenName::text2;
}

}  // namespace

QWidget* hostCheckRow(const Check& check, QWidget* parent) {
    auto* row = hostColumn(2, parent);
    row->setObjectName(q("check-" + check.id.value_or("")));
    const std::string g = grade(check);
    // The first field present wins: title, then message, then id. With only an id of "ssh" the
    // headline is "ssh".
    const auto headline = check.title ? check.title : check.message ? check.message : check.id;
    auto* line = hostRow(8, row);
    QBoxLayout* across = boxOf(line);
    across->addWidget(new TText(q(g).toUpper(), TType::captionMedium, gradeColor(g)), 0);
    across->addWidget(new TText(q(headline.value_or("")), TType::body, P::TokenName::text), 1);
    if (check.detail && !check.detail->empty())
        across->addWidget(new TText(q(*check.detail), TType::caption, P::TokenName::text3), 0);
    row->layout()->addWidget(line);
    if (check.remedy && !check.remedy->empty())
        row->layout()->addWidget(new TText(q(*check.remedy), TType::caption, P::TokenName::text2, 0));
    return row;
}

QWidget* hostCheckList(const std::vector<Check>& checks, QWidget* parent) {
    auto* list = hostColumn(6, parent);
    list->setObjectName(QStringLiteral("checkList"));
    // Has no parent yet: it is either deleted below or handed to the disclosure.
    auto* passed = hostColumn(6, nullptr);
    int passes = 0;
    for (const Check& check : sortedByGrade(checks)) {
        if (grade(check) == gradePass) {
            passed->layout()->addWidget(hostCheckRow(check));
            ++passes;
        } else {
            list->layout()->addWidget(hostCheckRow(check));
        }
    }
    // Without this, a list with no passes would end in "0 passed". One failure and three passes
    // give the failed row followed by a closed "3 passed".
    if (passes == 0) {
        delete passed;
        return list;
    }
    const QString title = QString::number(passes) + QStringLiteral(" passed");
    list->layout()->addWidget(new TDisclosure(title, std::nullopt, false, passed));
    return list;
}

// Returns a reference to the single stored factory, so assigning to it replaces the factory for
// later calls.
HostPanels::SignIns& HostPanels::signIns() {
    static SignIns factory;
    return factory;
}

// Returns null while no factory is set, so callers must test the result.
QWidget* HostPanels::signInsFor(TolvaneStore& store, const std::string& host) {
    return signIns() ? signIns()(store, host) : nullptr;
}

}  // namespace tolvane
