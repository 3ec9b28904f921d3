/*
 * Lists the providers configured on a chosen host and adds, tests or removes them by running CLI
 * commands. Row buttons go through perform() and the form through save(); both hand over to
 * runTask(), which holds busy_ for the whole run and reloads the list after a success. The tasks
 * are static and reach the widget through a QPointer, because it may be destroyed while a command
 * runs. Results are stored in members, and refresh() draws the list and the status from them,
 * while the form is built once and keeps its text.
 */
#include "Tolvane/Settings/ProvidersSettings.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/SheetBlocks.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Strips spaces and tabs at both ends and keeps inner ones. With two spaces, "a b" and a tab,
// start is 2 and the last kept index 4, so 3 characters remain. A text of blanks only gives an
// empty string.
std::string trimmedBlanks(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// For display and copying only: the runner gets the word list itself, not this joined text.
QString shown(const std::vector<std::string>& words) { return q("tolvane " + Shell::join(words)); }

// The words with the host the runner was given, so a copied line runs against that host.
std::vector<std::string> withHost(std::vector<std::string> words, const std::optional<std::string>& host) {
    if (host) {
        words.push_back("--host");
        words.push_back(*host);
    }
    return words;
}

}  // namespace

// Blank pieces are dropped, so "a, ,b," gives just "a" and "b". Order and duplicates are kept.
std::vector<std::string> ProvidersSettings::modelIDs(const std::string& text) {
    std::vector<std::string> ids;
    std::stringstream parts(text);
    for (std::string piece; std::getline(parts, piece, ',');) {
        if (std::string id = trimmedBlanks(piece); !id.empty()) ids.push_back(std::move(id));
    }
    return ids;
}

// The list and status layouts start empty and are refilled by refresh(). Nothing is loaded here;
// that waits until the widget is shown.
ProvidersSettings::ProvidersSettings(TolvaneStore& store, std::optional<std::string> fixture, QWidget* parent)
    : QWidget(parent), store_(store), fixture_(std::move(fixture)) {
    const double zf = z();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(16 * zf));
    list_ = new QVBoxLayout;
    column->addLayout(list_);

    form_ = new QWidget(this);
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(int(10 * zf));
    form->addWidget(new TText(QStringLiteral("Add provider"), TType::heading, P::TokenName::text, 1, form_));
    // Each field made here reports its edits to refreshSave(), so Save follows the typing.
    auto field = [&](QString label, QString placeholder, bool mono) {
        auto* f = new TField({.label = std::move(label), .placeholder = std::move(placeholder), .mono = mono}, form_);
        connect(f, &TField::textChanged, this, &ProvidersSettings::refreshSave);
        form->addWidget(f);
        return f;
    };
    id_ = field(QStringLiteral("ID"), QStringLiteral("endpoint"), true);
    name_ = field(QStringLiteral("Name"), QStringLiteral("Display name"), false);
    url_ = field(QStringLiteral("Base URL"), QStringLiteral("https://api.example.com/v1"), true);
    key_ = new TSecretField;
    connect(key_, &TSecretField::textChanged, this, &ProvidersSettings::refreshSave);
    form->addWidget(new TLabelled(QStringLiteral("API key"), std::nullopt, key_, form_));
    // Holds the popup's place in the middle of the form, so setWireAPI() can swap the popup
    // without disturbing the fields around it.
    wireHolder_ = new QWidget(form_);
    new QVBoxLayout(wireHolder_);
    wireHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    form->addWidget(wireHolder_);
    models_ = field(QStringLiteral("Models"), QStringLiteral("Optional model ids, separated by commas"), true);
    save_ = new TButton(
        QStringLiteral("Save provider"),
        {.kind = TButtonKind::primary,
         .size = TButtonSize::md,
         .help = QStringLiteral("Save the provider and send the key through stdin")},
        [this] { save(); }, form_);
    form->addWidget(save_, 0, Qt::AlignLeft);
    column->addWidget(form_);
    status_ = new QVBoxLayout;
    column->addLayout(status_);
    column->addStretch(1);
    // Both calls rely on widgets made above: setWireAPI() fills wireHolder_, and refresh() uses
    // the two layouts, the form and the Save button. They have to stay last.
    setWireAPI("responses");
    refresh();
}

// The popup gets its value and selection through its options at construction, so a change of
// choice replaces the whole control.
void ProvidersSettings::setWireAPI(std::string wire) {
    wireAPI_ = std::move(wire);
    // takeAt() hands the layout item to the caller, so it is deleted here. The widget goes later,
    // because this may be running inside an action of that same popup.
    if (QLayoutItem* old = wireHolder_->layout()->takeAt(0)) {
        old->widget()->deleteLater();
        delete old;
    }
    TPopup::Options options;
    options.value = wireAPI_ == "responses" ? QStringLiteral("Responses") : QStringLiteral("Chat");
    options.items = {
        {.id = QStringLiteral("responses"),
         .title = QStringLiteral("Responses"),
         .action = [this] { setWireAPI("responses"); }},
        {.id = QStringLiteral("chat"), .title = QStringLiteral("Chat"), .action = [this] { setWireAPI("chat"); }}};
    options.selected = q(wireAPI_);
    options.name = QStringLiteral("Wire API");
    options.stacked = true;
    auto* popup = new TPopup(options);
    wireHolder_->layout()->addWidget(new TLabelled(QStringLiteral("Wire API"), std::nullopt, popup, wireHolder_));
}

// Picks the host anew at each show, so an earlier choice does not last. The order is the local
// host, then the first host of the store, then an empty string, which means this computer and adds
// no --host.
void ProvidersSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    std::string chosen;
    bool found = false;
    for (const InventoryHost& h : store_.inventory()) {
        if (h.local == true) {
            // A local host without an id ends the search as not found, so the fallback below
            // applies.
            found = h.id.has_value();
            if (found) chosen = *h.id;
            break;
        }
    }
    if (!found) {
        const auto hosts = store_.hosts();
        chosen = hosts.empty() ? std::string() : hosts.front();
    }
    host_ = chosen;
    load();
}

// A key that was typed but not saved does not stay in the field once the pane is hidden.
void ProvidersSettings::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    key_->setText(QString());
}

// Redraws first, so the chooser names the new host without waiting for the reply.
void ProvidersSettings::chooseHost(const std::string& host) {
    host_ = host;
    refresh();
    load();
}

// Callers may drop the returned task: a QCoro task starts at once and runs on without an owner.
QCoro::Task<void> ProvidersSettings::load() { return loadTask(this, store_); }

// A reply that cannot be decoded leaves an empty list. Failure is judged separately from reply.ok,
// and the command shown with it includes the host.
QCoro::Task<void> ProvidersSettings::loadTask(QPointer<ProvidersSettings> self, TolvaneStore& store) {
    if (!self) co_return;
    // Each load is tagged: a reply for a host that is no longer chosen is dropped.
    const int generation = ++self->generation_;
    // Copied before the wait, so the request and the command shown for a failure name the same
    // host.
    const std::optional<std::string> host = self->host_.empty() ? std::nullopt : std::optional(self->host_);
    // Holding the shared pointer keeps this runner alive through the wait, even if the store is
    // given another one meanwhile.
    const std::shared_ptr<CLIRunner> runner = store.cli();
    const Envelope reply = co_await runner->run(CLICommands::providersList(), host);
    // If host A is loaded as 1 and host B as 2, A's late reply finds generation_ at 2 and changes
    // nothing. self has to be tested first, as the counter lives in the widget.
    if (!self || generation != self->generation_) co_return;
    const auto list = reply.data ? reply.data->decode<ProvidersList>() : std::nullopt;
    self->providers_ = list && list->providers ? *list->providers : std::vector<ProviderRecord>{};
    if (reply.ok != true) self->fail(reply, shown(withHost(CLICommands::providersList(), host)));
    self->applyFixture();
    self->refresh();
}

// Acts only with a fixture name, a mock store and a fixture folder; otherwise it returns without a
// trace. It runs after the reply is stored, so its list replaces the one from the runner.
void ProvidersSettings::applyFixture() {
    if (!fixture_ || !store_.mock()) return;
    auto* mock = dynamic_cast<MockCLI*>(store_.cli().get());
    if (!mock || !mock->fixtures()) return;
    std::ifstream in(*mock->fixtures() / (*fixture_ + ".json"), std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    const auto value = JSONValue::parse(text.str());
    const auto envelope = value ? value->decode<Envelope>() : std::nullopt;
    if (!envelope) return;
    // An envelope without data keeps the current list, so a fixture can show just an error on top
    // of it.
    if (envelope->data) {
        if (auto list = envelope->data->decode<ProvidersList>(); list && list->providers) providers_ = *list->providers;
    }
    if (envelope->ok != true) fail(*envelope, QStringLiteral("tolvane providers test endpoint"));
}

// Only records the failure. Nothing appears until a refresh(), which each path that calls this
// runs afterwards.
void ProvidersSettings::fail(const Envelope& envelope, QString command) {
    failure_ = envelope;
    command_ = std::move(command);
}

// controller decides how the host travels. For host "h1", true appends "--host h1" to the words
// and gives the runner no host; false leaves the words alone and passes "h1" to the runner. The
// line on screen ends in "--host h1" either way.
void ProvidersSettings::perform(std::vector<std::string> args, std::string success, bool controller) {
    if (busy_) return;
    busy_ = true;
    // The former result and any armed removal are cleared before the run, so the status below
    // belongs to this command.
    failure_.reset();
    message_.clear();
    armed_.reset();
    std::optional<std::string> runnerHost;
    if (controller) {
        if (!host_.empty()) {
            args.push_back("--host");
            args.push_back(host_);
        }
    } else if (!host_.empty()) {
        runnerHost = host_;
    }
    // The line shown is the one that ran, host included, so a copy runs against the same host.
    command_ = shown(withHost(args, runnerHost));
    refresh();
    // args is moved only here, after the line for display has been made from it.
    runTask(this, store_, std::move(args), runnerHost, std::nullopt, std::move(success));
}

// Needs two calls for the same id. The first arms the row, whose button then reads "Confirm
// remove"; the second runs the command. Arming another row takes the confirmation over.
void ProvidersSettings::remove(const std::string& id) {
    if (armed_ != id) {
        armed_ = id;
        refresh();
        // Disarms after four seconds, but only if this id is still the armed one. If A is armed at
        // 0 s and B at 1 s, A's timer finds B at 4 s and leaves it armed.
        QTimer::singleShot(4000, this, [this, id] {
            if (armed_ == id) {
                armed_.reset();
                refresh();
            }
        });
        return;
    }
    auto line = CLICommands::providerVerb("rm", id);
    // An id that the command builder refuses is reported in the status area, and nothing is run.
    if (!line) {
        fail(line.error(), shown({"providers", "rm", id}));
        refresh();
        return;
    }
    perform(*line, "Provider removed", true);
}

// The host is already part of the built line, so runTask() gets none, unlike the commands that
// pass it to the runner. The enabled check relies on refreshSave() for the required fields.
void ProvidersSettings::save() {
    if (busy_ || !save_->isEnabled()) return;
    const std::optional<std::string> host = host_.empty() ? std::nullopt : std::optional(host_);
    auto line =
        CLICommands::providersAdd(id_->text().toStdString(), name_->text().toStdString(), url_->text().toStdString(),
                                  wireAPI_, modelIDs(models_->text().toStdString()), host);
    // The key is taken out and its field emptied before the line is checked, so a rejected line
    // clears it too. It travels as the command's input, never in the words, and so does not appear
    // in command_.
    std::string key = key_->text().toStdString();
    key_->setText(QString());
    failure_.reset();
    message_.clear();
    if (!line) {
        // The empty command makes refresh() show the error without a command line, as there is no
        // valid one to copy.
        fail(line.error(), QString());
        refresh();
        return;
    }
    busy_ = true;
    command_ = shown(*line);
    refresh();
    runTask(this, store_, *line, std::nullopt, std::move(key), "Provider saved");
}

// Words, host and input are taken by value, so they live in the coroutine's frame while the caller
// returns at once.
QCoro::Task<void> ProvidersSettings::runTask(QPointer<ProvidersSettings> self, TolvaneStore& store,
                                             std::vector<std::string> words, std::optional<std::string> host,
                                             std::optional<std::string> input, std::string success) {
    const std::shared_ptr<CLIRunner> runner = store.cli();
    Envelope reply;
    // The presence of input picks the call, not its content: save() always passes one and
    // perform() never does.
    if (input) reply = co_await runner->runInput(std::move(words), host, std::move(*input));
    else reply = co_await runner->run(std::move(words), host);
    if (!self) co_return;
    if (reply.ok == true) {
        self->message_ = q(success);
        // busy_ stays set during the reload, so the row buttons come back only after the reload
        // has ended.
        co_await loadTask(self, store);
        // The reload suspended again, so the widget has to be checked a second time.
        if (!self) co_return;
    } else {
        self->failure_ = reply;
    }
    self->busy_ = false;
    self->refresh();
}

// ID, name, URL and key are required and the models are optional. Runs on each edit and at the end
// of refresh(), as busy_ also counts.
void ProvidersSettings::refreshSave() {
    save_->setLoading(busy_);
    save_->setEnabled(!busy_ && !id_->text().isEmpty() && !name_->text().isEmpty() && !url_->text().isEmpty() &&
                      !key_->text().isEmpty());
}

// Replaces the list and the status but leaves the form's widgets in place, so typed text survives.
// Row buttons and the host chooser call this from inside the old list, hence deleteLater().
void ProvidersSettings::refresh() {
    const double zf = z();
    if (listBody_) listBody_->deleteLater();
    listBody_ = new QWidget(this);
    list_->addWidget(listBody_);
    auto* list = new QVBoxLayout(listBody_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);

    TPopup::Options chooser;
    chooser.value = host_.empty() ? QStringLiteral("This computer") : q(store_.label(host_));
    for (const std::string& id : store_.hosts()) {
        chooser.items.push_back({.id = q(id), .title = q(store_.label(id)), .action = [this, id] { chooseHost(id); }});
    }
    chooser.selected = q(host_);
    chooser.name = QStringLiteral("Host");
    chooser.help = QStringLiteral("Provider credentials stay on this machine");
    chooser.stacked = true;
    auto* hostPopup = new TPopup(chooser, listBody_);
    hostPopup->setObjectName(QStringLiteral("hostChooser"));
    list->addWidget(hostPopup, 0, Qt::AlignLeft);
    // Held back while a command runs, when an empty list may be about to change.
    if (providers_.empty() && !busy_) {
        auto* none =
            new TText(QStringLiteral("No providers configured"), TType::body, P::TokenName::text2, 1, listBody_);
        none->setObjectName(QStringLiteral("noProviders"));
        list->addWidget(none);
    }
    for (const ProviderRecord& p : providers_) {
        // Copied for the closures below: a reload replaces providers_, so a reference into it
        // would not last.
        const std::string id = p.id.value_or("");
        auto* row = new QWidget(listBody_);
        row->setObjectName(QStringLiteral("provider"));
        auto* rc = new QVBoxLayout(row);
        rc->setContentsMargins(0, int(8 * zf), 0, int(8 * zf));
        rc->setSpacing(int(8 * zf));
        rc->addWidget(new TText(q(p.name ? *p.name
                                  : p.id ? *p.id
                                         : std::string("Provider")),
                                TType::bodyMedium, P::TokenName::text, 1, row));
        rc->addWidget(new TText(q(p.base_url.value_or("")), TType::caption, P::TokenName::text2, 1, row));
        rc->addWidget(new TText(p.key_present == true ? QStringLiteral("Key saved on this machine")
                                                      : QStringLiteral("Key needed on this machine"),
                                TType::caption, P::TokenName::text2, 1, row));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(int(8 * zf));
        auto button = [&](QString label, TButtonKind kind, QString help, std::function<void()> action) {
            auto* b = new TButton(label, {.kind = kind, .size = TButtonSize::sm, .help = help}, std::move(action), row);
            b->setObjectName(label);
            // Set when the row is built; runTask() refreshes after clearing busy_, which makes
            // enabled buttons again.
            b->setEnabled(!busy_);
            buttons->addWidget(b);
        };
        // Test and the model fetch hand the host to the runner, while removal and "Use model" put
        // it in the words.
        button(QStringLiteral("Test"), TButtonKind::secondary, QStringLiteral("Send one models request"), [this, id] {
            if (auto line = CLICommands::providerVerb("test", id)) perform(*line, "Connection succeeded", false);
        });
        button(QStringLiteral("Fetch models"), TButtonKind::secondary,
               QStringLiteral("Fetch models from this endpoint"), [this, id] {
                   if (auto line = CLICommands::providerVerb("models", id)) {
                       line->push_back("--refresh");
                       perform(*line, "Models loaded", false);
                   }
               });
        // The label follows armed_, so the refresh() in remove() is what turns it into the
        // confirmation and back.
        button(armed_ == id ? QStringLiteral("Confirm remove") : QStringLiteral("Remove"), TButtonKind::destructive,
               QStringLiteral("Remove provider configuration and this machine's key"), [this, id] { remove(id); });
        buttons->addStretch(1);
        rc->addLayout(buttons);
        for (const ModelEntry& m : p.models.value_or(std::vector<ModelEntry>{})) {
            const std::string model = m.id.value_or("");
            auto* line = new QHBoxLayout;
            line->addWidget(new TText(q(model), TType::mono, P::TokenName::text, 1, row));
            line->addStretch(1);
            auto* use = new TButton(
                QStringLiteral("Use model"),
                {.kind = TButtonKind::quiet,
                 .size = TButtonSize::sm,
                 .help = QStringLiteral("Use this model for new Codex sessions on this machine")},
                [this, model, id] {
                    if (auto words = CLICommands::modelsUse("codex", model, id, std::nullopt))
                        perform(*words, "Default model updated", true);
                },
                row);
            use->setEnabled(!busy_);
            line->addWidget(use);
            rc->addLayout(line);
        }
        list->addWidget(row);
    }
    // Disabling the form covers every field in it and stops save() too, which tests its button.
    form_->setEnabled(!busy_);
    hostPopup->setEnabled(!busy_);

    if (statusBody_) statusBody_->deleteLater();
    statusBody_ = new QWidget(this);
    status_->addWidget(statusBody_);
    auto* status = new QVBoxLayout(statusBody_);
    status->setContentsMargins(0, 0, 0, 0);
    if (failure_) {
        ErrorBlockContent content;
        // Falls back to a general sentence when the envelope has no error or the error has no
        // message.
        content.message = failure_->error && failure_->error->message ? q(*failure_->error->message)
                                                                      : QStringLiteral("Provider command failed");
        if (failure_->error && failure_->error->hint) content.hint = q(*failure_->error->hint);
        if (!command_.isEmpty()) content.command = command_;
        auto* block = new ErrorBlock(content, statusBody_);
        block->setObjectName(QStringLiteral("providerFailure"));
        status->addWidget(block);
    }
    // Can stand beside a failure: if a command succeeds and the reload after it fails, the message
    // and the reload's error are both shown.
    if (!message_.isEmpty()) {
        auto* text = new TText(message_, TType::caption, P::TokenName::text2, 1, statusBody_);
        text->setObjectName(QStringLiteral("providerMessage"));
        status->addWidget(text);
    }
    refreshSave();
}

}  // namespace tolvane

#include "moc_ProvidersSettings.cpp"
