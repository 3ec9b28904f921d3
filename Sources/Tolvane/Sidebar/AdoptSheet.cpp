/*
 * Asks for a name and turns it, with a foreign pane, into an adopt command. Each text change runs
 * follow(), which keeps the primary button and the error block in step with the field. The button
 * and the field's submit both lead to adopt(), which starts the command through the store and
 * clears the store's sheet on success. After a failure the sheet stays, so the name can be changed
 * and tried again.
 */
#include "Tolvane/Sidebar/AdoptSheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Sidebar/SheetParts.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

QString adoptTitle(const OtherPane& pane) {
    return QString::fromStdString("Adopt " + tolvane::title(pane) + " as orchestrator");
}

// The trailing stretch takes the spare width, so both widgets keep to the leading edge. The
// spacing is zoomed and then cut to whole pixels: 6 at a zoom of 1.25 is 7.5 and becomes 7.
QWidget* adoptRow(double spacing, QWidget* first, QWidget* second) {
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(static_cast<int>(spacing * z()));
    box->addWidget(first, 0, Qt::AlignVCenter);
    box->addWidget(second, 0, Qt::AlignVCenter);
    box->addStretch(1);
    return row;
}

}  // namespace

std::expected<std::vector<std::string>, Envelope> AdoptSheet::argv(const OtherPane& pane, const std::string& name) {
    return CLICommands::adoptReparent(paneRef(pane), name);
}

// Delegates so that the content column and the footer exist before the base class is built and can
// still be kept as members. The footer's callback captures this early, but it only runs on a later
// press. The button starts disabled because the field starts empty and no text change has been
// signalled yet.
AdoptSheet::AdoptSheet(std::string host, OtherPane pane, TolvaneStore& store, QWidget* parent)
    : AdoptSheet(std::move(host), std::move(pane), store, SheetParts::column(12),
                 new TSheetActions(
                     TSheetActionsOptions{.primary = QStringLiteral("Adopt at idle"),
                                          .primaryKey = SheetParts::primaryKey(),
                                          .disabled = true,
                                          .disabledReason = QStringLiteral("Give it a name first")},
                     [&store] { store.setSheet(std::nullopt); }, [this] { adopt(); }),
                 parent) {}

// The base is initialised before the members, so the title and subtitle read pane and host before
// these are moved from.
AdoptSheet::AdoptSheet(std::string host, OtherPane pane, TolvaneStore& store, QWidget* content, TSheetActions* footer,
                       QWidget* parent)
    : TSheet(adoptTitle(pane),
             TSheetOptions{.subtitle = QString::fromStdString(tolvane::title(pane) + " · " + store.label(host)),
                           .onCancel = [&store] { store.setSheet(std::nullopt); }},
             content, footer, parent),
      store_(store),
      host_(std::move(host)),
      pane_(std::move(pane)),
      box_(static_cast<QVBoxLayout*>(content->layout())),
      actions_(footer) {
    box_->addWidget(adoptRow(4,
                             new TText(QStringLiteral("Restarts this agent inside Tolvane at its next idle"),
                                       TType::small, P::TokenName::text2),
                             new Info(QStringLiteral("Same conversation · anything typed but not sent stays put"),
                                      InfoOptions{.size = InfoSize::sm})));
    field_ = new TField(TFieldOptions{
        .label = QStringLiteral("Name"), .placeholder = QStringLiteral("planner"), .onSubmit = [this] { adopt(); }});
    field_->setObjectName(QStringLiteral("name"));
    // textChanged also fires for text set by code, not just for typing.
    connect(field_->lineEdit(), &QLineEdit::textChanged, this, &AdoptSheet::follow);
    box_->addWidget(field_);
    const auto permissions = store_.permissions(host_);
    // Without known permissions, or without a mode in them, the mark shows "ask".
    const std::string mode = permissions && permissions->mode ? *permissions->mode : "ask";
    box_->addWidget(adoptRow(
        6, new TText(QString::fromStdString("Runs on " + store_.label(host_)), TType::small, P::TokenName::text2),
        new PermissionMark(QString::fromStdString(mode), true)));
}

void AdoptSheet::setName(const QString& name) { field_->setText(name); }

void AdoptSheet::follow() {
    const bool empty = field_->text().isEmpty();
    actions_->setDisabled(empty, empty ? std::optional(QStringLiteral("Give it a name first")) : std::nullopt);
    // After a failure the block names the command as a launch with this name would run it.
    const std::string name = field_->text().toStdString();
    // A refused pane reference yields no words, so the block then names plain "adopt".
    error_.show(box_, name, "Adopt failed", argv(pane_, name).value_or(std::vector<std::string>{"adopt"}), host_);
}

void AdoptSheet::adopt() {
    const std::string name = field_->text().toStdString();
    // Submitting from the field does not go through the button, so its disabled state is not
    // enough to stop an empty name.
    if (name.empty()) return;
    const auto words = argv(pane_, name);
    // A pane reference that looks like an option never reaches the tool.
    const Envelope reply = words ? store_.detach(*words, host_) : words.error();
    // A refused reference skipped detach, so its reply is handed to the store here.
    if (!words) store_.show(reply, {"adopt"}, host_);
    // A reply without an ok value counts as a failure.
    if (reply.ok.value_or(false)) {
        store_.setSheet(std::nullopt);
        return;
    }
    // The reply must be stored first, since follow() then shows it with the current name.
    error_.fail(reply);
    follow();
}

}  // namespace tolvane

#include "moc_AdoptSheet.cpp"
