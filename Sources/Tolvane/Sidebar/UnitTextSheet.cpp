/*
 * Shows one text box in a sheet and sends its text as a unit's new name or as a message to it. The
 * rename flag picks the widget, the wording, the checks and the command, so exactly one of
 * `field_` and `area_` exists. Edits run follow, which brings the button, the loading state and
 * the error block up to date; submit sets `busy_` and starts run, which awaits the store and then
 * closes the sheet or shows the failure.
 */
#include "Tolvane/Sidebar/UnitTextSheet.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Sidebar/SheetParts.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

QString unitTextTitle(bool rename, const Unit& unit) {
    return QString::fromStdString((rename ? "Rename " : "Send to ") + displayName(unit));
}

TSheetActions* unitTextFooter(bool rename, TolvaneStore& store, std::function<void()> submit) {
    // The button starts disabled with the reason that fits an untouched sheet; the constructor
    // ends with follow, which sets it from the actual text.
    return new TSheetActions(
        TSheetActionsOptions{.primary = rename ? QStringLiteral("Rename") : QStringLiteral("Send"),
                             .primaryKey = SheetParts::primaryKey(),
                             .disabled = true,
                             .disabledReason = rename ? QStringLiteral("Same name") : QStringLiteral("Type a message")},
        [&store] { store.setSheet(std::nullopt); }, std::move(submit));
}

}  // namespace

// The base sheet needs its content and footer when it is constructed, so they are made here and
// passed on to the private constructor. The footer's callback captures `this` before the sheet
// exists and must not be called until construction has ended.
UnitTextSheet::UnitTextSheet(std::string host, Unit unit, bool rename, TolvaneStore& store, QWidget* parent)
    : UnitTextSheet(std::move(host), std::move(unit), rename, store, SheetParts::column(12),
                    unitTextFooter(rename, store, [this] { submit(); }), parent) {}

// The base is initialised before the members, so `host` is still whole when its label is read and
// is moved into `host_` only afterwards. `content` must carry a QVBoxLayout, because its layout is
// cast to one.
UnitTextSheet::UnitTextSheet(std::string host, Unit unit, bool rename, TolvaneStore& store, QWidget* content,
                             TSheetActions* footer, QWidget* parent)
    : TSheet(unitTextTitle(rename, unit),
             TSheetOptions{.subtitle = QString::fromStdString(store.label(host)),
                           .onCancel = [&store] { store.setSheet(std::nullopt); }},
             content, footer, parent),
      store_(store),
      host_(std::move(host)),
      name_(displayName(unit)),
      rename_(rename),
      box_(static_cast<QVBoxLayout*>(content->layout())),
      actions_(footer) {
    if (rename_) {
        field_ = new TField(TFieldOptions{.label = QStringLiteral("Name"),
                                          .placeholder = QString::fromStdString(name_),
                                          .selectAllOnFocus = true,
                                          .autofocus = true,
                                          .onSubmit = [this] { submit(); }});
        field_->setObjectName(QStringLiteral("name"));
        // The name is filled in before textChanged is connected, so follow does not run until the
        // end of the constructor, when the widget is in place.
        field_->setText(QString::fromStdString(name_));
        connect(field_->lineEdit(), &QLineEdit::textChanged, this, &UnitTextSheet::follow);
        box_->addWidget(field_);
    } else {
        area_ = new TTextArea(TTextAreaOptions{.label = QStringLiteral("Message"),
                                               .placeholder = QStringLiteral("What should it do next?"),
                                               .minLines = 3,
                                               .maxLines = 8});
        area_->setObjectName(QStringLiteral("message"));
        connect(area_, &TTextArea::textChanged, this, &UnitTextSheet::follow);
        box_->addWidget(area_);
    }
    follow();
}

QString UnitTextSheet::text() const { return field_ ? field_->text() : area_->text(); }

void UnitTextSheet::setText(const QString& text) {
    if (field_) field_->setText(text);
    else area_->setText(text);
}

// When renaming "api" with nothing running, the text "api" gives "Same name", an empty text gives
// "Type the new name" and "api2" gives no reason. While a command runs, other texts get the same
// prompt as an empty one, so the button stays disabled.
std::optional<QString> UnitTextSheet::disabledReason() const {
    const std::string text = this->text().toStdString();
    if (rename_ && text == name_) return QStringLiteral("Same name");
    if (text.empty() || busy_) return rename_ ? QStringLiteral("Type the new name") : QStringLiteral("Type a message");
    return std::nullopt;
}

void UnitTextSheet::follow() {
    const auto reason = disabledReason();
    actions_->setDisabled(reason.has_value(), reason);
    actions_->setLoading(busy_);
    setBusy(busy_);
    // After a failure the block names the command for the text typed now.
    const std::string text = this->text().toStdString();
    using CLICommands::Words;
    // A message that cannot be made into a command falls back to "send" and the unit's name, so
    // the block still has words to show.
    const Words words =
        rename_ ? Words{"rename", name_, text} : CLICommands::send(name_, text).value_or(Words{"send", name_});
    error_.show(box_, text, rename_ ? "Rename failed" : "Send failed", words, host_);
}

// Repeats the checks behind disabledReason because the name field's onSubmit calls this directly,
// without the button. `busy_` is set before run starts, so a second submit during the await does
// nothing.
void UnitTextSheet::submit() {
    const std::string text = this->text().toStdString();
    if (text.empty() || busy_ || (rename_ && text == name_)) return;
    busy_ = true;
    follow();
    run(text);
}

QCoro::Task<void> UnitTextSheet::run(std::string text) {
    QPointer<UnitTextSheet> self(this);
    QPointer<TolvaneStore> store(&store_);
    // These copies live in the coroutine's frame; after the await the sheet may be gone, and its
    // members with it.
    const std::string host = host_;
    const std::string unit = name_;
    const bool rename = rename_;
    // A new name or a unit name that the tool would read as an option is refused before it is sent;
    // the store's send does the same and adds "Send when ready" for a unit not ready.
    const auto line = rename ? CLICommands::rename(unit, text) : CLICommands::send(unit, text);
    Envelope reply;
    if (!rename) {
        reply = co_await store_.send(host, unit, text, false);
    } else if (line) {
        reply = co_await store_.action(*line, host, false);
    } else {
        // The refused name is not sent to the host: its error becomes the reply and takes the same
        // failure path below as a failed command.
        reply = line.error();
        store_.show(reply, {"rename", unit}, host);
    }
    if (!store) co_return;
    // The unit keeps its selection, chat and draft under the new name, even when the sheet has gone.
    if (rename && reply.ok.value_or(false)) store->expectRename(host, unit, text);
    // A message the unit was not ready for waits in the toast's "Send when ready", even when the
    // sheet was cancelled meanwhile; any other failure keeps the sheet and its text.
    const bool waiting = !rename && reply.error && reply.error->code == "not_ready";
    // The sheet's own members are used from here on, so a destroyed sheet ends the run, but only
    // after the store has heard of the rename.
    if (!self) co_return;
    busy_ = false;
    if (reply.ok.value_or(false) || waiting) {
        // Clearing the store's sheet may destroy this one, so the coroutine returns without
        // touching a member again.
        store->setSheet(std::nullopt);
        co_return;
    }
    error_.fail(reply);
    // `busy_` is false again and the error handed over, so this call ends the loading state and
    // refreshes the block for another try.
    follow();
}

}  // namespace tolvane

#include "moc_UnitTextSheet.cpp"
