/*
 * Builds a confirmation sheet and, once confirmed, has the store run a `move rollback` command.
 * Two helpers make the explanatory row and the button row while the base class is being
 * constructed. Confirming reads the stored move, sends the command if the move is complete enough,
 * and then calls the dismiss callback in either case.
 */
#include "Tolvane/Inbox/BringBackSheet.h"

#include <QHBoxLayout>

#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Inbox/CardParts.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

using CardParts::qs;

namespace {

QWidget* body(const QString& destination) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(4 * z()));
    layout->addWidget(new TText(QStringLiteral("Only if ") + destination + QStringLiteral(" is off or gone"),
                                TType::small, P::TokenName::text, 0, row));
    InfoOptions info;
    info.size = InfoSize::sm;
    info.linkLabel = QStringLiteral("Learn more");
    layout->addWidget(new Info(QStringLiteral("If ") + destination +
                                   QStringLiteral(" returns with a running copy you will be asked which to keep."),
                               info, row));
    layout->addStretch(1);
    return row;
}

TSheetActions* footer(const MoveRecord& move, const QString& destination, std::function<void()> cancel,
                      std::function<void()> primary) {
    TSheetActionsOptions o;
    o.primary = destination + QStringLiteral(" is down \u2014 bring back");
    o.primaryKind = TButtonKind::destructiveFilled;
    const auto& alternates = Shortcuts::find(ShortcutID::sheetPrimary).alternates;
    // Without an alternate chord in the shortcut table, primaryKey keeps its default.
    if (!alternates.empty()) o.primaryKey = alternates.front();
    // Without a destination there is no host to declare down.
    if (!move.id || !move.to || !CardParts::safeWord(move.id)) {
        o.disabled = true;
        o.disabledReason = QStringLiteral("This move names no destination");
    }
    return new TSheetActions(o, std::move(cancel), std::move(primary));
}

}  // namespace

// The base class is built first, so body and footer read `move` before it is moved into move_. For
// the same reason the lambda calling confirm() must not run during base construction: store_,
// move_ and dismiss_ do not exist yet.
BringBackSheet::BringBackSheet(TolvaneStore& store, MoveRecord move, std::function<void()> dismiss, QWidget* parent)
    : TSheet(QStringLiteral("Bring back on ") + qs(move.from, "source") + QStringLiteral("?"),
             TSheetOptions{.onCancel = dismiss}, body(qs(move.to, "destination")),
             footer(move, qs(move.to, "destination"), dismiss, [this] { confirm(); }), parent),
      store_(store),
      move_(std::move(move)),
      dismiss_(std::move(dismiss)) {
    // Finds the footer among the sheet's children, so actions_ stays null unless the base class
    // has parented it by now.
    actions_ = findChild<TSheetActions*>();
}

void BringBackSheet::confirm() {
    // Repeats the footer's test, because confirm() is public and can be called without the button.
    if (move_.id && move_.to && CardParts::safeWord(move_.id))
        store_.perform({"move", "rollback", *move_.id, "--dest-down=" + *move_.to, "--operator"}, std::nullopt);
    if (dismiss_) dismiss_();
}

}  // namespace tolvane

#include "moc_BringBackSheet.cpp"
