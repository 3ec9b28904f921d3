// The plan sections of the move sheet: Carries, Leaves with the leave-behind toggles, and Plan.
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/TChip.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/SheetBlocks.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Hosts/Moves/MovePlanText.h"
#include "Tolvane/Hosts/Moves/MoveSheet.h"
#include "Tolvane/Platform/QtText.h"

namespace tolvane {

namespace {

// Returns the section with its label already in place; callers append their rows through its
// layout.
QWidget* planSection(const QString& label, const QString& info) {
    auto* section = new QWidget;
    auto* box = new QVBoxLayout(section);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(6 * z()));
    box->addWidget(makeTBlockLabel(label, info));
    return section;
}

TText* secondaryText(const std::string& text, int lines) {
    return new TText(q(text), TType::body, P::TokenName::text2, lines);
}

}  // namespace

// Returns nullptr when the plan says nothing about carried work, so the caller has to test the
// result. A carry record whose counts are all zero still gets its section.
QWidget* MoveSheet::carries(const MovePlan& movePlan) {
    if (!movePlan.workspace || !movePlan.workspace->carry) return nullptr;
    const CarryCounts& carry = *movePlan.workspace->carry;
    QWidget* section = planSection(QStringLiteral("Carries"),
                                   QStringLiteral("Commits and working-tree changes copied to the destination. "
                                                  "Ignored files travel only when listed here."));
    section->layout()->addWidget(secondaryText(MovePlanText::carryCounts(carry), 0));
    if (auto examples = MovePlanText::ignoredExamples(carry)) {
        TText* text = secondaryText(*examples, 2);
        // Cutting in the middle keeps the first and the last example readable when the list is too
        // long for its two lines.
        text->setElideMode(Qt::ElideMiddle);
        section->layout()->addWidget(text);
    }
    return section;
}

// Joins two sources: paths named by the plan and checks from the report that may be left behind.
// Either is enough for a section, and with neither the result is nullptr. Before a report exists
// the checks are simply empty.
QWidget* MoveSheet::leaves(const MovePlan& movePlan) {
    const auto paths = MovePlanText::leftPaths(movePlan);
    const auto& report = model_->state().report;
    const auto checks = report ? leavableChecks(*report) : std::vector<Check>{};
    if (paths.empty() && checks.empty()) return nullptr;
    QWidget* section = planSection(
        QStringLiteral("Leaves"),
        QStringLiteral("Stays on the source. Rebuilt or re-fetched artefacts are recreated on the destination."));
    for (const PathWhy& path : paths) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(int(6 * z()));
        TText* shown = secondaryText(path.path.value_or(""), 1);
        // A long path loses its middle, so both its root and its file name stay visible.
        shown->setElideMode(Qt::ElideMiddle);
        line->addWidget(shown);
        if (path.why) line->addWidget(secondaryText("· " + *path.why, 1));
        line->addStretch(1);
        section->layout()->addWidget(row);
    }
    for (const Check& check : checks) {
        // Dereferenced unchecked, so leavableChecks must return only checks that have an id. The
        // same id keys the model's leave set and the object name.
        const std::string id = *check.id;
        const auto info = MovePlanText::leaveInfo(check);
        // The starting state is read from the model, so a section built again shows the choices
        // already made.
        auto* toggle = new TCheck(q(MovePlanText::leaveLabel(check)), model_->state().leave.contains(id),
                                  info ? std::optional(q(*info)) : std::nullopt);
        toggle->setObjectName(q("leave-" + id));
        // The lambda captures the model and the id by value and does not use the sheet. With the
        // model as context, the connection ends when either the toggle or the model is destroyed.
        connect(toggle, &TCheck::isOnChanged, model_, [model = model_, id](bool on) { model->setLeave(id, on); });
        toggles_.push_back(toggle);
        section->layout()->addWidget(toggle);
    }
    return section;
}

QWidget* MoveSheet::plan(const MovePlan& movePlan) {
    QWidget* section = planSection(QStringLiteral("Plan"),
                                   QStringLiteral("How the session resumes on the destination, what is installed "
                                                  "first and what stops on the source."));
    std::string line;
    // The separator goes only between parts: "resume" and "0.0 MB history" become "resume · 0.0 MB
    // history".
    for (const auto& part : MovePlanText::summary(movePlan)) line += (line.empty() ? "" : " · ") + part;
    section->layout()->addWidget(secondaryText(line, 0));
    // The flag is optional, and comparing it with true makes a missing value count as no change.
    const bool modelChanges = movePlan.model && movePlan.model->changed == true;
    const auto stops = movePlan.stops.value_or(std::vector<std::string>{});
    // The chip row is made only if it will hold something, because an empty widget would still add
    // the section's spacing.
    if (modelChanges || !stops.empty()) {
        auto* chips = new QWidget;
        auto* flow = new TFlow(4, chips);
        if (modelChanges) {
            flow->addWidget(new TChip(
                QStringLiteral("model changes"),
                TChip::Options{.tone = Tone::info, .hint = QStringLiteral("The model changes on the destination")}));
        }
        for (const auto& stop : stops) {
            flow->addWidget(
                new TChip(q("stops · " + stop),
                          TChip::Options{.tone = Tone::warn, .hint = QStringLiteral("Stopped on the source")}));
        }
        section->layout()->addWidget(chips);
    }
    return section;
}

}  // namespace tolvane
