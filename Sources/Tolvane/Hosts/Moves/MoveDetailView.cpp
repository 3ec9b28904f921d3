/*
 * Loads one move from the store and draws its phase dots, event log and recovery commands. The
 * content widget starts with a loading block, requests the detail when it is shown, and replaces
 * its whole body once the detail arrives. MoveStepperValues works out beforehand which phase
 * failed, runs or is done, so the stepper only maps those values to colours and text. The sheet
 * around it adds a title and a footer, and closes by clearing the store's sheet.
 */
#include "Tolvane/Hosts/Moves/MoveDetailView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/TDot.h"
#include "Tolvane/DesignSystem/Surfaces/ChordModifier.h"
#include "Tolvane/DesignSystem/Surfaces/SheetBlocks.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

QWidget* detailColumn(double spacing) {
    auto* widget = new QWidget;
    auto* box = new QVBoxLayout(widget);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(spacing * z()));
    return widget;
}

// Installs the row layout on the owner, which must not have a layout yet, since a Qt widget holds
// only one.
QHBoxLayout* detailRow(QWidget* owner, double spacing) {
    auto* box = new QHBoxLayout(owner);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(spacing * z()));
    return box;
}

TText* fixedText(const std::string& text, TType style, P::TokenName color, int width) {
    auto* label = new TText(q(text), style, color);
    label->setFixedWidth(width);
    return label;
}

QWidget* eventRow(const MoveShow::Event& event) {
    auto* row = new QWidget;
    auto* box = detailRow(row, 8);
    box->addWidget(fixedText(Fmt::clock(event.ts), TType::monoCaption, P::TokenName::text3, 40), 0, Qt::AlignTop);
    // A missing phase still takes its fixed width, so the messages of all events start at the same
    // column.
    box->addWidget(fixedText(event.phase.value_or(""), TType::monoCaption, P::TokenName::text2, 64), 0, Qt::AlignTop);
    // Without a message the status stands in, and with neither the text is empty.
    const std::string message = event.msg.value_or(event.status.value_or(""));
    auto* text = new TText(q(message), TType::monoCaption, P::TokenName::text);
    text->setToolTip(plainToolTip(q(message)));
    box->addWidget(text, 1, Qt::AlignTop);
    return row;
}

QWidget* recoveryEntry(const MoveShow::Recovery& recovery) {
    auto* entry = detailColumn(4);
    auto* header = new QWidget;
    auto* line = detailRow(header, 8);
    line->addWidget(new TText(q(recovery.label.value_or("Command")), TType::caption, P::TokenName::text2));
    line->addStretch(1);
    // Converted once, so the text that is shown and the text that is copied cannot differ. The
    // button's callback holds its own copy because it outlives this function.
    const QString command = q(recoveryCommand(recovery.command));
    const auto key = Shortcuts::keyText(ShortcutID::copyCommand);
    auto* copy = new TButton(QStringLiteral("Copy"),
                             TButton::Options{.kind = TButtonKind::quiet,
                                              .size = TButtonSize::sm,
                                              .key = key,
                                              .help = QStringLiteral("Copy the command")},
                             [command] { copyPlainText(command); });
    copy->setObjectName(QStringLiteral("copy"));
    chord(copy, key);
    line->addWidget(copy);
    entry->layout()->addWidget(header);
    entry->layout()->addWidget(new MonoBlock(command, 3));
    return entry;
}

}  // namespace

// Derives everything from two sources: the timings say which phases have been recorded, and the
// last event says whether one of them failed or is still running.
MoveStepperValues MoveStepperValues::of(const MoveShow& detail) {
    MoveStepperValues v;
    for (const auto& phase : detail.phases.value_or(std::vector<MoveShow::Phase>{})) {
        // try_emplace ignores repeats, so a phase listed with 1200 and later with 300 keeps 1200.
        // A missing duration is stored as 0, which still lets the phase count as done.
        if (phase.name) v.timings.try_emplace(*phase.name, phase.ms.value_or(0));
    }
    const auto& events = detail.events;
    if (events && !events->empty()) {
        // Only the last event decides, so an earlier failure followed by other events does not
        // mark a phase as failed. At most one of failed and current gets set, and neither does if
        // that event names no phase.
        const MoveShow::Event& last = events->back();
        if (stepFailed(last)) v.failed = last.phase;
        else if (!stepFinished(last)) v.current = last.phase;
    }
    for (const auto& [name, ms] : v.timings) {
        // An empty optional never equals a string, so when nothing failed or runs, every timed
        // phase is done.
        if (name != v.current && name != v.failed) v.done.insert(name);
    }
    if (v.failed) v.focus = *v.failed;
    else if (v.current) v.focus = *v.current;
    else {
        // With no failed or running phase, the focus is the furthest done one. The search goes
        // backwards from the last phase and stops at quiesce, which is already the default. If
        // quiesce and two later phases are done, the later of those two is chosen.
        v.focus = "quiesce";
        for (auto it = MoveWords::phases.rbegin(); it != MoveWords::phases.rend() && *it != "quiesce"; ++it) {
            if (v.done.contains(std::string(*it))) {
                v.focus = std::string(*it);
                break;
            }
        }
    }
    return v;
}

// A phase that is failed or current is never in done when the values come from of, so the three
// tests do not compete.
P::TokenName MoveStepperValues::dotColor(const std::string& phase) const {
    if (phase == failed) return P::TokenName::badDot;
    if (phase == current) return P::TokenName::accent;
    if (done.contains(phase)) return P::TokenName::okDot;
    return P::TokenName::text4;
}

std::optional<std::string> MoveStepperValues::duration() const {
    const auto found = timings.find(focus);
    if (found == timings.end()) return std::nullopt;
    // 999 stays in milliseconds and 1000 becomes "1.0 s". There is no minute form, so 90000 reads
    // "90.0 s".
    if (found->second <= 999) return std::to_string(found->second) + " ms";
    return QString::number(double(found->second) / 1000, 'f', 1).toStdString() + " s";
}

std::string recoveryCommand(const std::optional<JSONValue>& command) {
    if (!command) return {};
    if (const auto* text = command->asString()) return *text;
    if (const auto* array = command->asArray()) {
        std::vector<std::string> words;
        for (const JSONValue& word : *array) {
            // Array entries that are not strings are skipped: "ls", 5, "-l" gives the two words
            // "ls" and "-l".
            if (const auto* w = word.asString()) words.push_back(*w);
        }
        return Shell::join(words);
    }
    return {};
}

MovePhaseStepper::MovePhaseStepper(const MoveShow& detail, QWidget* parent)
    : QWidget(parent), values_(MoveStepperValues::of(detail)) {
    auto* box = detailRow(this, 8);
    auto* dots = new QWidget;
    auto* dotRow = detailRow(dots, 4);
    for (const auto phase : MoveWords::phases) {
        auto* dot = new TDot(values_.dotColor(std::string(phase)), 6);
        dot->setObjectName(q("dot-" + std::string(phase)));
        dotRow->addWidget(dot, 0, Qt::AlignVCenter);
    }
    box->addWidget(dots, 0, Qt::AlignVCenter);
    auto* focus =
        new TText(q(values_.focus), TType::caption, values_.failed ? P::TokenName::badFg : P::TokenName::text2);
    focus->setObjectName(QStringLiteral("focus"));
    box->addWidget(focus, 0, Qt::AlignVCenter);
    // A phase without a recorded timing has no duration, and then the label is left out.
    if (auto duration = values_.duration()) {
        box->addWidget(new TText(q(*duration), TType::monoCaption, P::TokenName::text3), 0, Qt::AlignVCenter);
    }
    box->addStretch(1);
    setAccessibleName(q(values_.focus));
}

MoveDetailContent::MoveDetailContent(std::string id, TolvaneStore& store, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), store_(store) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // No detail is set yet, so this first build shows the loading block. The layout above must
    // exist already, because rebuild adds the body to it.
    rebuild();
}

namespace {

// Holds the widget through a QPointer, since the sheet can close while the store is still
// answering; the result is then dropped. The id is a copy for the same reason.
QCoro::Task<void> loadMoveDetail(QPointer<MoveDetailContent> content, TolvaneStore* store, std::string id) {
    MoveShow detail = co_await store->moveDetail(std::move(id));
    if (content) content->setDetail(std::move(detail));
}

}  // namespace

void MoveDetailContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (loading_) return;
    // Set before the call: if the store answers at once, setDetail has already cleared the flag on
    // return, and setting it afterwards would block every later load.
    loading_ = true;
    loadMoveDetail(QPointer<MoveDetailContent>(this), &store_, id_);
}

// Clearing the flag lets the next show event load again. Until that reply arrives, the previous
// detail stays visible.
void MoveDetailContent::setDetail(MoveShow detail) {
    loading_ = false;
    detail_ = std::move(detail);
    rebuild();
}

void MoveDetailContent::rebuild() {
    // The old body goes first, together with everything in it, so that the layout never holds two;
    // on the first call there is nothing to delete.
    delete body_.data();
    body_ = detailColumn(16);
    auto* box = body_->layout();
    if (!detail_) {
        box->addWidget(new LoadingBlock({0.6, 0.4, 0.5}, 0.3, false));
    } else {
        box->addWidget(new MovePhaseStepper(*detail_));
        const auto events = detail_->events.value_or(std::vector<MoveShow::Event>{});
        const auto recovery = detail_->recovery.value_or(std::vector<MoveShow::Recovery>{});
        const bool phases = detail_->phases && !detail_->phases->empty();
        if (!events.empty()) {
            auto* section = detailColumn(4);
            section->setObjectName(QStringLiteral("events"));
            section->layout()->addWidget(makeTBlockLabel(QStringLiteral("Events"), std::nullopt));
            for (const auto& event : events) section->layout()->addWidget(eventRow(event));
            box->addWidget(section);
        }
        if (!recovery.empty()) {
            auto* section = detailColumn(8);
            section->setObjectName(QStringLiteral("recovery"));
            section->layout()->addWidget(makeTBlockLabel(QStringLiteral("Recovery"), std::nullopt));
            for (const auto& entry : recovery) section->layout()->addWidget(recoveryEntry(entry));
            box->addWidget(section);
        }
        // The note needs all three lists to be empty. With phases recorded but no events or
        // recovery, the stepper stands alone.
        if (events.empty() && recovery.empty() && !phases) {
            auto* empty = new TText(QStringLiteral("No events yet"), TType::small, P::TokenName::text3);
            empty->setObjectName(QStringLiteral("noEvents"));
            box->addWidget(empty);
        }
    }
    // QLayout itself has no addStretch. The cast holds because detailColumn gives its widget a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(body_->layout())->addStretch(1);
    layout()->addWidget(body_);
}

namespace {

QWidget* detailFooter(TolvaneStore& store) {
    auto* footer = new QWidget;
    auto* box = detailRow(footer, 8);
    box->addStretch(1);
    auto* close = new TButton(
        QStringLiteral("Close"),
        TButton::Options{.kind = TButtonKind::secondary, .size = TButtonSize::md, .key = QStringLiteral("⎋")},
        [&store] { store.setSheet(std::nullopt); });
    close->setObjectName(QStringLiteral("close"));
    box->addWidget(close);
    return footer;
}

}  // namespace

// The id is copied for each use rather than moved, because the order in which the arguments are
// evaluated is not fixed.
MoveDetailView::MoveDetailView(std::string id, TolvaneStore& store, QWidget* parent)
    : MoveDetailView(id, store, new MoveDetailContent(id, store), detailFooter(store), parent) {}

// Exists so that one content pointer can go to the base class and also be kept in content_, which
// is initialised only after the base.
MoveDetailView::MoveDetailView(std::string id, TolvaneStore& store, MoveDetailContent* content, QWidget* footer,
                               QWidget* parent)
    : TSheet(QStringLiteral("Move"),
             TSheetOptions{
                 .subtitle = q(id), .width = TSheetWidth::wide, .onCancel = [&store] { store.setSheet(std::nullopt); }},
             content, footer, parent),
      content_(content) {}

}  // namespace tolvane

#include "moc_MoveDetailView.cpp"
