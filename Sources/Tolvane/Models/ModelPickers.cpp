/*
 * Shows a sheet that changes the model, effort, context and time of applying for one unit, and
 * sends the difference as a `set` command through the store. The constructor starts load(), which
 * waits for the roster, fills selection_ and original_ alike and lets refresh() replace the
 * placeholder with the controls. Edits then change selection_ or apply_ and call refresh() again,
 * which compares with original_ to enable Apply. save() sends the command, then dismisses the
 * sheet or shows the error in it.
 */
#include "Tolvane/Models/ModelPickers.h"

#include <QVBoxLayout>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/FocusChain.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Models/ModelControls.h"
#include "Tolvane/Models/ModelMenus.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

TSheetActions* footer(std::function<void()> cancel, std::function<void()> primary) {
    TSheetActionsOptions o;
    o.primary = QStringLiteral("Apply");
    const auto& alternates = Shortcuts::find(ShortcutID::sheetPrimary).alternates;
    if (!alternates.empty()) o.primaryKey = alternates.front();
    // Starts disabled because there is nothing to compare until the roster has loaded; refresh()
    // takes over from there.
    o.disabled = true;
    o.disabledReason = QStringLiteral("Nothing changed yet");
    return new TSheetActions(o, std::move(cancel), std::move(primary));
}

// The sheet's body: the loading placeholder until the roster is in.
QWidget* loadingBody() {
    auto* content = new QWidget;
    // The widget is created inside the argument list of the base constructor, before a member
    // could hold it, so the constructor looks it up again by this name.
    content->setObjectName(QStringLiteral("modelPickersContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new LoadingBlock({0.6, 0.4, 0.5}, 0.3, false));
    return content;
}

// The pointer is a by-value parameter and so lives in the coroutine's frame, where it turns null
// if the sheet is destroyed.
QCoro::Task<void> saveTask(QPointer<ModelPickers> sheet) {
    if (sheet) co_await sheet->save();
}

}  // namespace

// The base class is initialised before the members, so the title and subtitle read `unit` and
// `host` before these are moved from. Moving them earlier would leave the texts empty or wrong.
ModelPickers::ModelPickers(TolvaneStore& store, std::string host, Unit unit, std::function<void()> dismiss,
                           QWidget* parent)
    : TSheet(QStringLiteral("Model & context \u00B7 ") + q(displayName(unit)),
             TSheetOptions{.subtitle = q(displayName(unit) + " \u00B7 " + store.label(host)), .onCancel = dismiss},
             loadingBody(), footer(dismiss, [this] { saveTask(QPointer<ModelPickers>(this)); }), parent),
      store_(store),
      host_(std::move(host)),
      unit_(std::move(unit)),
      dismiss_(std::move(dismiss)) {
    actions_ = findChild<TSheetActions*>();
    content_ = findChild<QWidget*>(QStringLiteral("modelPickersContent"));
    // Comes last because load() ends in refresh(), which uses actions_ and content_.
    load();
}

// A unit that names no runtime is treated as "claude", for the roster lookup as well as for the
// texts.
std::string ModelPickers::runtime() const { return unit_.runtime.value_or("claude"); }

QCoro::Task<void> ModelPickers::load() {
    QPointer<ModelPickers> self(this);
    auto [list, defaults] = co_await store_.roster(host_, false);
    // The sheet can be closed during this wait. No member may be touched after it until `self` has
    // been checked.
    if (!self) co_return;
    // If the host or runtime is not in the list, models_ stays empty and the controls still
    // appear, with the unit's own values.
    models_.clear();
    for (const HostRoster& h : list.hosts.value_or(std::vector<HostRoster>{})) {
        if (h.id != host_) continue;
        if (h.runtimes) {
            const auto it = h.runtimes->find(runtime());
            if (it != h.runtimes->end() && it->second.models) models_ = *it->second.models;
        }
        break;
    }
    // Absent fields become empty strings and a limit of 200000 becomes "200000". original_ gets
    // the same conversion, so an untouched sheet counts as unchanged.
    selection_ = ModelSelection{unit_.model.value_or(""), unit_.effort.value_or(""),
                                unit_.ctx_limit ? std::to_string(*unit_.ctx_limit) : "", unit_.provider.value_or("")};
    original_ = selection_;
    loaded_ = true;
    refresh();
}

CLICommands::Line ModelPickers::argv() const {
    const auto flags = selection_.changedFlags(original_);
    std::vector<std::pair<std::string, std::string>> pairs;
    // changedFlags() is read as a flat list of flag, value, flag, value: four strings make two
    // pairs. The i + 1 bound keeps a trailing flag without a value from reading past the end.
    for (size_t i = 0; i + 1 < flags.size(); i += 2) pairs.emplace_back(flags[i], flags[i + 1]);
    return CLICommands::set(displayName(unit_), pairs, apply_);
}

QString ModelPickers::infoText() const {
    return QStringLiteral("Restarts on the same conversation. Context applies ") +
           (runtime() == "codex" ? QStringLiteral("at restart") : QStringLiteral("now")) + QStringLiteral(" for ") +
           ModelMenus::runtimeName(q(runtime())) + QStringLiteral(".");
}

void ModelPickers::setSelection(const ModelSelection& selection) {
    selection_ = selection;
    // controls_ is null until the roster has loaded.
    if (controls_) controls_->setSelection(selection);
    refresh();
}

void ModelPickers::setApply(std::string apply) {
    apply_ = std::move(apply);
    refresh();
}

QCoro::Task<void> ModelPickers::save() {
    // busy_ stops a second command while the first is still under way, and an unchanged selection
    // sends nothing, even with another choice under "Applies".
    if (selection_.changedFlags(original_).empty() || busy_) co_return;
    const auto line = argv();
    // A line that cannot be built carries its own error, which is shown without asking the store.
    if (!line) {
        error_ = line.error();
        refresh();
        co_return;
    }
    QPointer<ModelPickers> self(this);
    // Set before the wait, so that refresh() shows the loading state and a repeated press returns
    // at the guard above.
    busy_ = true;
    refresh();
    Envelope reply = co_await store_.action(*line, host_, false);
    if (!self) co_return;
    busy_ = false;
    // A reply without `ok` counts as a failure, since an empty optional does not equal true.
    if (reply.ok == true) {
        if (dismiss_) dismiss_();
        // Returns straight after the callback, because closing may destroy the sheet and its
        // members with it.
        co_return;
    }
    error_ = reply;
    refresh();
}

void ModelPickers::refresh() {
    setBusy(busy_);
    const bool unchanged = selection_.changedFlags(original_).empty();
    actions_->setLoading(busy_);
    actions_->setDisabled(busy_ || unchanged, QStringLiteral("Nothing changed yet"));
    if (!loaded_ || !content_) return;
    // Built once, on the first refresh after loading. Later refreshes keep the same controls, so a
    // field being typed in does not lose its focus or cursor.
    if (!controls_) {
        // takeAt() hands over the layout item but not its widget, so the two are deleted
        // separately.
        while (auto* item = content_->layout()->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        controls_ = new ModelControls(selection_,
                                      {models_, runtime(), QStringLiteral("Keep current"), std::nullopt, {}}, content_);
        connect(controls_, &ModelControls::edited, this, [this] {
            selection_ = controls_->selection();
            refresh();
        });
        content_->layout()->addWidget(controls_);
    }
    if (body_) {
        // Out of Tab's reach at once; deleted once the choice that asked for this returns.
        content_->layout()->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    // Made anew on each refresh, because the popup takes its value and info text, and the error
    // block its message, at construction.
    body_ = new QWidget(content_);
    auto* c = new QVBoxLayout(body_);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(12);
    TPopupOptions applies;
    applies.label = QStringLiteral("Applies");
    applies.stacked = true;
    applies.value = q(ModelApply::label(apply_));
    applies.selected = q(apply_);
    applies.info = infoText();
    for (const auto& option : ModelApply::options) {
        TMenuItem item;
        item.id = q(std::string(option.value));
        item.title = q(std::string(option.label));
        // Copied for each item, since the action runs long after the loop has ended.
        const std::string value(option.value);
        item.action = [this, value] { setApply(value); };
        applies.items.push_back(item);
    }
    c->addWidget(new TPopup(applies, body_));
    if (error_) {
        ErrorBlockContent e;
        e.message =
            error_->error && error_->error->message ? q(*error_->error->message) : QStringLiteral("Could not apply");
        if (error_->error && error_->error->hint) e.hint = q(*error_->error->hint);
        // If the command line cannot be built, a bare "set" stands in, so the error block still
        // has a command to show.
        e.command = q("tolvane " + Shell::join(CLIArgs::full(argv().value_or(std::vector<std::string>{"set"}), host_)));
        c->addWidget(new ErrorBlock(e, body_));
    }
    content_->layout()->addWidget(body_);
    // Controls made after the sheet (loaded late, rebuilt for a choice) would come last in the
    // tab chain, after the buttons: the whole sheet is chained again in the order shown.
    std::vector<QWidget*> stops = FocusChain::inLayoutOrder(this);
    std::erase_if(stops, [](const QWidget* w) { return w->focusPolicy() == Qt::NoFocus; });
    // The first stop is the anchor and the others follow it in order. The check for an empty list
    // is needed because front() on an empty vector is undefined.
    if (!stops.empty()) FocusChain::follow(stops.front(), {stops.begin() + 1, stops.end()});
}

}  // namespace tolvane

#include "moc_ModelPickers.cpp"
