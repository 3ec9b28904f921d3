/*
 * Shows one stored model and effort pair and writes a change as soon as it is picked. setDefaults
 * seeds both selection_, which is shown, and seeded_, which is taken as stored; a choice changes
 * selection_, then save, send and the coroutine write carry it to `config set`, and a successful
 * reply moves seeded_ forward. writing_ and queued_ are keyed by field name, so model and effort
 * travel independently, each with one write in flight and at most the latest newer choice waiting.
 * Choices are ignored until the first seeding, which the constructor does last.
 */
#include "Tolvane/Models/DefaultModelCell.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Models/ModelControls.h"
#include "Tolvane/Models/ModelPopup.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

std::string replyMessage(const Envelope& reply) {
    if (reply.error && reply.error->message) return *reply.error->message;
    std::string out;
    for (const CLIWarning& w : reply.warnings.value_or(std::vector<CLIWarning>{})) {
        // A warning without a message is passed over before the separator is chosen, so it leaves
        // no stray dot.
        if (!w.message) continue;
        out += (out.empty() ? "" : " \u00B7 ") + *w.message;
    }
    return out;
}

DefaultModelCell::DefaultModelCell(TolvaneStore& store, Options options, std::optional<DefaultRow> defaults,
                                   QWidget* parent)
    : QWidget(parent), store_(store), options_(std::move(options)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(6 * z()));
    auto* row = new QHBoxLayout;
    row->setSpacing(int(8 * z()));
    ModelPopupInput in;
    in.models = options_.models;
    in.runtime = options_.runtime;
    in.defaultLabel = options_.inherited ? QStringLiteral("Inherit model") : QStringLiteral("Default model");
    // One cell per runtime and role: a reader tells them apart by name.
    QString owner = ModelMenus::runtimeName(QString::fromStdString(options_.runtime));
    // The role "agent" adds " agent" to the runtime's name, while "default" or an empty role
    // leaves the runtime's name alone.
    if (options_.role != "default" && !options_.role.empty()) owner += u' ' + QString::fromStdString(options_.role);
    in.name = owner + QStringLiteral(" model");
    popup_ = new ModelPopup(in, TButtonSize::sm, this);
    effort_ = new EffortControl(
        "", {}, options_.inherited ? QStringLiteral("Inherit effort") : QStringLiteral("Default effort"),
        TButtonSize::sm, true, this);
    effort_->setName(owner + QStringLiteral(" effort"));
    row->addWidget(popup_);
    row->addWidget(effort_);
    row->addStretch(1);
    column->addLayout(row);
    if (options_.inherited) {
        caption_ = new WindowCaption(
            std::nullopt, true, [this](std::int64_t tokens) { recordWindow(tokens); }, this);
        column->addWidget(caption_);
    }
    note_ = new TText(QString(), TType::caption, P::TokenName::warnFg, 0, this);
    column->addWidget(note_);
    connect(popup_, &ModelPopup::edited, this, [this] { chooseModel(popup_->model()); });
    connect(effort_, &EffortControl::edited, this, [this] { chooseEffort(effort_->effort()); });
    // Comes last because it ends in refresh(), which touches the popup, the effort control, the
    // caption and the note.
    setDefaults(std::move(defaults));
}

void DefaultModelCell::setDefaults(std::optional<DefaultRow> defaults) {
    // A reload that brings the same row changes nothing, so a choice whose write failed stays on
    // show with its message. The seeded_ test lets the first call through even when both rows are
    // absent.
    if (seeded_ && defaults == defaults_) return;
    defaults_ = std::move(defaults);
    selection_.model = defaults_ ? defaults_->model.value_or("") : "";
    selection_.effort = defaults_ ? defaults_->effort.value_or("") : "";
    seeded_ = selection_;
    refresh();
}

void DefaultModelCell::setModels(std::vector<ModelEntry> models) {
    if (models == options_.models) return;
    options_.models = std::move(models);
    popup_->setModels(options_.models);
    refresh();
}

void DefaultModelCell::chooseModel(const std::string& model) {
    if (!seeded_ || model == selection_.model) return;
    selection_.model = model;
    // The effort is dropped only when the roster knows the model and lists its efforts. With
    // "high" chosen and a new model listing "low" and "medium", "high" is cleared; an unknown
    // model or a missing list keeps it.
    const ModelEntry* entry = ModelMenus::entry(options_.models, model, selection_.provider);
    const bool dropEffort =
        entry && !selection_.effort.empty() && entry->efforts &&
        std::find(entry->efforts->begin(), entry->efforts->end(), selection_.effort) == entry->efforts->end();
    // Cleared before the model is written: a save can reseed the cell before `save` returns.
    if (dropEffort) selection_.effort.clear();
    save("model", model);
    if (dropEffort) save("effort", "");
    refresh();
}

void DefaultModelCell::chooseEffort(const std::string& effort) {
    if (!seeded_) return;
    selection_.effort = effort;
    save("effort", effort);
    refresh();
}

void DefaultModelCell::save(const std::string& field, const std::string& value) {
    if (!seeded_) return;
    const std::string& stored = field == "model" ? seeded_->model : seeded_->effort;
    // Picking the stored value again matters while a write is out. With "a" stored and "b" on its
    // way, picking "a" must be queued, or "b" would be what remains.
    if (value == stored && !writing_[field]) return;
    queued_[field] = value;
    if (!writing_[field]) send(field);
}

void DefaultModelCell::send(const std::string& field) {
    const auto it = queued_.find(field);
    if (it == queued_.end()) return;
    const std::string value = it->second;
    queued_.erase(it);
    // Set before write() is called: the coroutine starts running at once, and if it finished
    // without suspending, a later assignment would leave the field marked busy for good.
    writing_[field] = true;
    std::vector<std::string> words{"config", "set", ModelSelection::configKey(options_.runtime, options_.role, field),
                                   value.empty() ? "null" : value};
    write(QPointer<DefaultModelCell>(this), &store_, field, std::move(words), options_.host);
}

QCoro::Task<void> DefaultModelCell::write(QPointer<DefaultModelCell> self, TolvaneStore* store, std::string field,
                                          std::vector<std::string> words, std::optional<std::string> host) {
    // Read before the words are moved away. "null" is how send() spells an emptied field, so it
    // maps back to "" for seeded_.
    const std::string value = words.back() == "null" ? "" : words.back();
    Envelope reply = co_await store->action(std::move(words), std::move(host), false);
    // The cell can be destroyed during the wait, so members are reached through the guarded
    // pointer from here on.
    if (!self) co_return;
    self->writing_[field] = false;
    self->message_ = replyMessage(reply);
    if (reply.ok == true) {
        if (field == "model") self->seeded_->model = value;
        else self->seeded_->effort = value;
        if (self->options_.onSaved) self->options_.onSaved();
    }
    // A newer choice made while this one was on its way goes next, so the last choice is stored last.
    if (self->queued_.contains(field)) {
        const std::string& stored = field == "model" ? self->seeded_->model : self->seeded_->effort;
        // Compared with what is stored now: after a failed "b" the store still holds "a", so a
        // queued "a" needs no write; after a successful "b" it is sent.
        if (self->queued_[field] == stored) self->queued_.erase(field);
        else self->send(field);
    }
    self->refresh();
}

void DefaultModelCell::recordWindow(std::int64_t tokens) {
    // A window is a positive count, and the model id must stay one segment of the key.
    if (tokens <= 0 || selection_.model.empty() || selection_.model.find('.') != std::string::npos ||
        selection_.model.starts_with("-")) {
        message_ = tokens <= 0 ? "A context window is a positive number of tokens"
                               : "This model id cannot be recorded as a configuration key";
        refresh();
        return;
    }
    store_.perform(
        {"config", "set", "models." + options_.runtime + ".windows." + selection_.model, std::to_string(tokens)},
        options_.host);
}

void DefaultModelCell::refresh() {
    popup_->setChoice(selection_.model, std::nullopt);
    const ModelEntry* entry = ModelMenus::entry(options_.models, selection_.model, "");
    // An unknown model, or one without a list, gives the control no efforts, yet the chosen effort
    // is still handed over.
    effort_->setEfforts(entry && entry->efforts ? *entry->efforts : std::vector<std::string>{});
    effort_->setEffort(selection_.effort);
    if (caption_) caption_->setModel(entry ? std::optional(*entry) : std::nullopt);
    note_->setText(QString::fromStdString(message_));
    note_->setVisible(!message_.empty());
}

}  // namespace tolvane

#include "moc_DefaultModelCell.cpp"
