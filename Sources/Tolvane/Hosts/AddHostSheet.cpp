/*
 * Shows one AddHostModel, owned by the sheet, as a form and later as a health view. Typing and
 * clicks write into the model, and its changed signal queues refresh(), which rebuilds the
 * permission rows, status and footer from the model while the text fields stay in place. Once the
 * model reports the machine as added, the entry view is deleted for good and the same sheet shows
 * check rows with Recheck and Done. Pointers into the entry view such as idField_ and copy_ are
 * QPointers, so they turn null with it and the code tests them before use.
 */
#include "Tolvane/Hosts/AddHostSheet.h"

#include <QBoxLayout>
#include <QLineEdit>

#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TRadioRow.h"
#include "Tolvane/DesignSystem/Controls/TSegmented.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Hosts/HostLayouts.h"
#include "Tolvane/Hosts/HostPanels.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Setup/CheckList.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Takes the first alternate of the sheet's primary shortcut. With no alternates the result is
// nullopt, because front() on an empty list is undefined.
std::optional<QString> addHostPrimaryKey() {
    const auto& alternates = Shortcuts::find(ShortcutID::sheetPrimary).alternates;
    return alternates.empty() ? std::nullopt : std::optional(alternates.front());
}

// Keeps absent and empty apart: nullopt stays nullopt, while an empty string becomes an empty
// QString that still counts as present.
std::optional<QString> maybe(const std::optional<std::string>& text) {
    return text ? std::optional(q(*text)) : std::nullopt;
}

// Binds a field to a string of the model: typing writes it and tells the model.
TField* boundField(TFieldOptions options, std::string& target, AddHostModel* model) {
    auto* field = new TField(std::move(options));
    field->setText(q(target));
    // QLineEdit emits textEdited for typing but not for setText, so filling the field from the
    // model does not come back as an edit. The target is captured by reference and must live as
    // long as the connection; callers pass members of the model, which is also the connection's
    // context.
    QObject::connect(field->lineEdit(), &QLineEdit::textEdited, model, [&target, model](const QString& text) {
        target = text.toStdString();
        model->edited();
    });
    return field;
}

void defaultClipboard(const std::string& text) { copyPlainText(q(text)); }

}  // namespace

// The content and footer boxes are created here because the base class needs them as arguments and
// the delegated constructor also keeps their layouts. An empty copy function is replaced by
// defaultClipboard.
AddHostSheet::AddHostSheet(TolvaneStore& store, std::string previewState, AddHostModel::Copy copy, QWidget* parent)
    : AddHostSheet(store, new AddHostModel(store, std::move(previewState), copy ? std::move(copy) : defaultClipboard),
                   hostColumn(12), hostColumn(0), parent) {}

AddHostSheet::AddHostSheet(TolvaneStore& store, AddHostModel* model, QWidget* content, QWidget* footer, QWidget* parent)
    : TSheet(QStringLiteral("Add a machine"), TSheetOptions{.onCancel = [&store] { store.setSheet(std::nullopt); }},
             content, footer, parent),
      store_(store),
      model_(model),
      contentBox_(boxOf(content)),
      footerBox_(boxOf(footer)) {
    // The model is built before the sheet exists, so it can only get its parent here. From now on
    // the sheet deletes it.
    model_->setParent(this);
    // Queued because refresh() deletes permission rows and footer buttons, and a change can start
    // in the click handler of one of them. The handler then returns before its widget is
    // destroyed.
    connect(model_, &AddHostModel::changed, this, &AddHostSheet::refresh, Qt::QueuedConnection);
    connect(model_, &AddHostModel::dismissed, this, [&store] { store.setSheet(std::nullopt); });
    entry_ = hostColumn(16);
    boxOf(entry_)->addWidget(buildAgentSection());
    boxOf(entry_)->addWidget(buildManualSection());
    contentBox_->addWidget(entry_);
    // At once, not queued: the sheet may open before the queued refresh runs.
    connect(model_, &AddHostModel::changed, this, &AddHostSheet::chooseFirstField);
    // No signal has fired for the initial state, so the focus target and the model-driven parts
    // are set once by hand.
    chooseFirstField();
    refresh();
}

// After showHealth() has deleted the entry view both pointers read null, and the sheet is left
// with no first field.
void AddHostSheet::chooseFirstField() {
    TField* first = model_->manual() ? idField_.data() : hintField_.data();
    setFirstFocus(first ? first->lineEdit() : nullptr);
}

void AddHostSheet::showEvent(QShowEvent* event) {
    TSheet::showEvent(event);
    // Showing the sheet again must not replay the preview over what has been entered since. The
    // flag is set before the call, so a nested show event would not repeat it either.
    if (previewed_) return;
    previewed_ = true;
    model_->applyPreview();
}

QWidget* AddHostSheet::buildAgentSection() {
    auto* section = hostColumn(12);
    QBoxLayout* box = boxOf(section);
    box->addWidget(new TText(QStringLiteral("Set up with an agent"), TType::heading, P::TokenName::text));
    box->addWidget(
        new TText(QStringLiteral("Your agent connects the machine and checks it with you. You approve the final add."),
                  TType::small, P::TokenName::text2, 0));
    auto* runtimes = new TSegmented(
        {{QStringLiteral("claude"), QStringLiteral("Claude Code")}, {QStringLiteral("codex"), QStringLiteral("Codex")}},
        q(model_->runtime), TButtonSize::md);
    runtimes->setObjectName(QStringLiteral("runtime"));
    runtimes->setAccessibleName(QStringLiteral("Agent runtime"));
    connect(runtimes, &TSegmented::selectionChanged, model_, [model = model_](const QVariant& value) {
        model->runtime = value.toString().toStdString();
        model->edited();
    });
    // The segmented control is the context object, so this connection ends when the control is
    // deleted with the entry view. The model does not keep calling a dead pointer.
    connect(model_, &AddHostModel::changed, runtimes,
            [runtimes, model = model_] { runtimes->setSelection(q(model->runtime)); });
    box->addWidget(runtimes, 0, Qt::AlignLeft);
    auto* which = boundField(TFieldOptions{.label = QStringLiteral("Which machine?"),
                                           .placeholder = QStringLiteral("Name or IP address · optional")},
                             model_->hint, model_);
    which->setObjectName(QStringLiteral("hint"));
    hintField_ = which;
    box->addWidget(which);
    // prepare() is a coroutine, and its continuation is empty because nothing is read from its
    // result here. The button's new label comes through refresh(), which looks at copied() and
    // busy().
    copy_ = new TButton(QStringLiteral("Copy setup prompt"),
                        TButton::Options{.kind = TButtonKind::quiet, .size = TButtonSize::sm},
                        [model = model_] { QCoro::connect(model->prepare(true), model, [] {}); });
    copy_->setObjectName(QStringLiteral("copyPrompt"));
    box->addWidget(copy_, 0, Qt::AlignLeft);
    box->addWidget(
        new TText(QStringLiteral("Paste into Claude Code or Codex on either computer. It will guide you from there."),
                  TType::caption, P::TokenName::text3, 0));
    return section;
}

QWidget* AddHostSheet::buildManualSection() {
    auto* fields = hostColumn(12);
    manualBox_ = boxOf(fields);
    auto* pair = hostRow(12);
    idField_ =
        boundField(TFieldOptions{.label = QStringLiteral("Host id"),
                                 .placeholder = QStringLiteral("box-b"),
                                 .mono = true,
                                 .info = QStringLiteral("Lowercase letters, digits and hyphens · not all or auto")},
                   model_->id, model_);
    idField_->setObjectName(QStringLiteral("hostID"));
    auto* ssh = boundField(
        TFieldOptions{.label = QStringLiteral("SSH alias"),
                      .placeholder = QStringLiteral("box-b"),
                      .mono = true,
                      .info = QStringLiteral("An alias from ~/.ssh/config · Tolvane deploys itself over it")},
        model_->ssh, model_);
    ssh->setObjectName(QStringLiteral("ssh"));
    boxOf(pair)->addWidget(idField_, 1, Qt::AlignTop);
    boxOf(pair)->addWidget(ssh, 1, Qt::AlignTop);
    manualBox_->addWidget(pair);
    auto* label = boundField(TFieldOptions{.label = QStringLiteral("Label"), .placeholder = QStringLiteral("Optional")},
                             model_->label, model_);
    label->setObjectName(QStringLiteral("label"));
    manualBox_->addWidget(label);
    // Preview states fill the fields from the model; the fields go with the entry view.
    connect(model_, &AddHostModel::changed, fields, [this, ssh, label] {
        // Each field is written only when its text differs. Typing also ends in a changed signal,
        // and QLineEdit::setText moves the cursor to the end, so writing equal text back would
        // disturb an edit in the middle of a word.
        if (idField_ && idField_->text() != q(model_->id)) idField_->setText(q(model_->id));
        if (ssh->text() != q(model_->ssh)) ssh->setText(q(model_->ssh));
        if (label->text() != q(model_->label)) label->setText(q(model_->label));
    });
    // Must come after the pair and the label are in manualBox_, since rebuildModes() inserts at a
    // fixed index behind them.
    rebuildModes();

    auto* disclosure = new TDisclosure(QStringLiteral("Connect manually"), std::nullopt, model_->manual(), fields);
    disclosure->setObjectName(QStringLiteral("manual"));
    connect(disclosure, &TDisclosure::expandedChanged, model_, [model = model_](bool on) { model->setManual(on); });
    connect(model_, &AddHostModel::changed, disclosure,
            [disclosure, model = model_] { disclosure->setExpanded(model->manual()); });
    return disclosure;
}

// Replaces the whole block of rows so that the selection mark follows model_->mode(). Deleting
// modes_ deletes the old rows as its children, which is why rows_ is cleared and filled again: it
// holds raw pointers.
void AddHostSheet::rebuildModes() {
    delete modes_.data();
    modes_ = hostColumn(4);
    auto* caption = new TLabel(QStringLiteral("Permissions"),
                               TLabel::Options{.style = TType::captionMedium, .color = P::TokenName::text2});
    boxOf(modes_)->addWidget(caption);
    rows_.clear();
    for (const PermissionMode mode : allPermissionModes) {
        TRadioRowOptions options{
            .detail = q(AddHostRules::modeDetail(mode)),
            .info = q(AddHostRules::modeCaveat(mode)),
            .selected = mode == model_->mode(),
            .tint = mode == PermissionMode::unattended ? P::TokenName::warnFg : P::TokenName::text,
        };
        auto* row =
            new TRadioRow(q(PermissionModes::label(mode)), options, [model = model_, mode] { model->setMode(mode); });
        row->setObjectName(q("mode-" + std::string(rawValue(mode))));
        boxOf(modes_)->addWidget(row);
        rows_.push_back(row);
    }
    // Index 0 is the id and SSH pair and index 1 the label, so 2 puts the permissions below them.
    // A confirm field that already exists moves to index 3 and stays last. Adding another widget
    // above means changing this number.
    manualBox_->insertWidget(2, modes_);
}

// Keeps the typed confirmation in step with the mode. The ask mode needs no field; any other mode
// gets one, and it survives later refreshes while the mode stays the same, so focus and cursor are
// not lost during typing.
void AddHostSheet::placeConfirm() {
    const bool wanted = model_->mode() != PermissionMode::ask;
    // A field made for another mode is dropped, not reused. Going from ask to unattended creates
    // one; going back to ask deletes it, and the QPointer then reads null, so the creation below
    // runs again the next time a field is wanted.
    if (confirm_ && (!wanted || confirmMode_ != model_->mode())) {
        delete confirm_.data();
        confirmMode_.reset();
    }
    if (!wanted) return;
    if (!confirm_) {
        confirm_ =
            new TField(TFieldOptions{.label = q(model_->confirmLabel()), .placeholder = q(model_->id), .mono = true});
        confirm_->setObjectName(QStringLiteral("confirm"));
        confirmMode_ = model_->mode();
        manualBox_->addWidget(confirm_);
        connect(confirm_->lineEdit(), &QLineEdit::textEdited, model_,
                [model = model_](const QString& text) { model->setTyped(text.toStdString()); });
        // It says why "Add machine" is greyed: it comes into view with the mode that asks for it.
        reveal(confirm_);
    }
    // The label and placeholder name the id as it is now: the operator may fix it after choosing a mode.
    if (confirm_->caption()) confirm_->caption()->textView()->setText(q(model_->confirmLabel()));
    confirm_->lineEdit()->setPlaceholderText(q(model_->id));
    // The model holds the typed text, so a newly created field picks it up here, and a value reset
    // in the model clears the field. Equal text is left alone to keep the cursor where it is.
    if (confirm_->text() != q(model_->typed())) confirm_->setText(q(model_->typed()));
}

// Built anew on every refresh and appended to the content, so it sits below the entry view while
// that exists and fills the sheet afterwards. The busy and copied lines belong to the form only;
// an error block is shown in both states, below the checks.
void AddHostSheet::rebuildStatus() {
    delete status_.data();
    status_ = hostColumn(12);
    QBoxLayout* box = boxOf(status_);
    const AddHostModel& m = *model_;
    if (!m.added()) {
        if (m.busy())
            box->addWidget(new TText(QStringLiteral("Preparing your setup…"), TType::small, P::TokenName::text2));
        if (m.copied())
            box->addWidget(new TText(QStringLiteral("Prompt copied. No machine has been added."), TType::caption,
                                     P::TokenName::okFg));
        if (!m.checks().empty()) box->addWidget(new CheckList(m.checks()));
    } else {
        box->addWidget(new TText(QStringLiteral("Connected. Keep this machine ready for your agents."), TType::small,
                                 P::TokenName::text2));
        for (const Check& check : m.checks()) box->addWidget(new CheckRow(check));
    }
    if (const auto& error = m.error()) {
        auto* block = new ErrorBlock(ErrorBlockContent{
            .message = q(error->message), .hint = maybe(error->hint), .command = maybe(error->command)});
        block->setObjectName(QStringLiteral("error"));
        box->addWidget(block);
    }
    contentBox_->addWidget(status_);
}

void AddHostSheet::rebuildFooter() {
    const AddHostModel& m = *model_;
    // Deleting the row also deletes the TSheetActions when that was the row. actions_ is a plain
    // pointer, so it is cleared at once, and it stays null in the health view, where the footer is
    // made of ordinary buttons.
    delete footerRow_.data();
    actions_ = nullptr;
    if (!m.added()) {
        // Only the manual form can block the button with a reason. With the manual fields closed
        // the button reads "Start setup" and is disabled only while busy, even if the id is empty.
        const auto reason = m.manual() ? m.disabledReason() : std::nullopt;
        actions_ = new TSheetActions(
            TSheetActionsOptions{
                .primary = m.manual() ? QStringLiteral("Add machine") : QStringLiteral("Start setup"),
                .primaryKey = addHostPrimaryKey(),
                .disabled = m.busy() || (m.manual() && !m.valid()),
                .loading = m.busy(),
                .disabledReason = maybe(reason),
                // The model, not this footer: the last keystroke may not have reached it yet.
                .onPrimaryKey = [model = model_]() -> std::optional<QString> {
                    // While busy the key does nothing and gives no reason. Invalid manual input
                    // returns its reason instead of starting; otherwise the model's primary action
                    // runs, as it does for a click.
                    if (model->busy()) return std::nullopt;
                    if (model->manual() && !model->valid()) return maybe(model->disabledReason());
                    model->primary();
                    return std::nullopt;
                },
            },
            [&store = store_] { store.setSheet(std::nullopt); }, [model = model_] { model->primary(); });
        footerRow_ = actions_;
    } else {
        footerRow_ = hostRow(8);
        recheck_ = new TButton(QStringLiteral("Recheck"),
                               TButton::Options{.kind = TButtonKind::quiet, .key = QStringLiteral("⌘R")},
                               [model = model_] { model->startRecheck(); });
        recheck_->setObjectName(QStringLiteral("recheck"));
        recheck_->setEnabled(!m.busy());
        auto* done = new TButton(QStringLiteral("Done"), TButton::Options{.kind = TButtonKind::primary},
                                 [&store = store_] { store.setSheet(std::nullopt); });
        done->setObjectName(QStringLiteral("done"));
        boxOf(footerRow_)->addWidget(recheck_);
        boxOf(footerRow_)->addStretch(1);
        boxOf(footerRow_)->addWidget(done);
        // Every refresh creates new buttons, so both chords are claimed again with the new button
        // as owner.
        ChordDispatcher::shared().claim(recheck_, QStringLiteral("⌘R"), ChordPriority::sheet,
                                        [model = model_] { model->startRecheck(); });
        ChordDispatcher::shared().claim(done, QStringLiteral("⌘⏎"), ChordPriority::sheet,
                                        [&store = store_] { store.setSheet(std::nullopt); });
    }
    footerBox_->addWidget(footerRow_);
}

// A one-way step: the form is deleted and the title changes once, however often refresh() runs.
// manualBox_ is a plain pointer into the deleted view, so rebuildModes() and placeConfirm() must
// not run after this.
void AddHostSheet::showHealth() {
    if (healthShown_) return;
    healthShown_ = true;
    delete entry_.data();
    // The cast is unchecked and relies on the sheet's title label being a TText.
    static_cast<TText*>(titleLabel())->setText(q(model_->title()));
}

void AddHostSheet::refresh() {
    const AddHostModel& m = *model_;
    setBusy(m.busy());
    if (m.added()) {
        showHealth();
    } else {
        if (copy_) {
            copy_->setLabel(m.copied() ? QStringLiteral("Copied setup prompt") : QStringLiteral("Copy setup prompt"));
            copy_->setEnabled(!m.busy());
        }
        if (idField_) idField_->setError(maybe(m.idError()));
        // The rows go in before placeConfirm() appends its field, and both run only in this branch
        // because they need the entry view.
        rebuildModes();
        placeConfirm();
    }
    rebuildStatus();
    rebuildFooter();
}

}  // namespace tolvane

#include "moc_AddHostSheet.cpp"
