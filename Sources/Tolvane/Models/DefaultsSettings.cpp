/*
 * Builds the pane for default runtimes, models, efforts and context limits, with per-host and
 * per-role overrides. load() runs three commands in turn, fills config_, roster_ and defaults_,
 * and calls refresh(), which builds the body once, then recreates the popups and error block and
 * lets syncEditors() update or replace the editors. scope_ is the host being edited, empty for all
 * hosts, while host_ is the one whose roster and defaults are read, so the two can differ.
 * Coroutines hold the pane through a QPointer and test it after a wait before touching members.
 */
#include "Tolvane/Models/DefaultsSettings.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/SheetHairline.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Models/ContextDefaultRow.h"
#include "Tolvane/Models/DefaultModelCell.h"
#include "Tolvane/Models/ModelMenus.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

const std::vector<std::string> runtimes{"claude", "codex"};
const std::vector<std::string> roles{"orchestrator", "agent", "lane", "default"};

QString name(const std::string& runtime) { return ModelMenus::runtimeName(q(runtime)); }

// A string member path of a JSON document; absent on any missing step or wrong type.
std::optional<std::string> text(const std::optional<JSONValue>& doc, std::initializer_list<std::string> path) {
    if (!doc) return std::nullopt;
    const JSONValue* at = &*doc;
    for (const std::string& key : path) {
        at = at->member(key);
        if (!at) return std::nullopt;
    }
    return at->asString() ? std::optional(*at->asString()) : std::nullopt;
}

// A reply without data, or with data of another shape, becomes an empty T, so readers of the
// roster and defaults need no separate failure path.
template <class T>
T decoded(const Envelope& reply) {
    if (!reply.data) return T{};
    return reply.data->decode<T>().value_or(T{});
}

// `selected` is an item's id, not its title; "" is a real id here, used by the "All hosts" and
// "Use default" entries.
TPopup* popup(std::optional<QString> label, QString value, std::vector<TMenuItem> items,
              std::optional<QString> selected, QWidget* parent, std::optional<QString> name = std::nullopt) {
    TPopupOptions o;
    o.label = std::move(label);
    o.name = std::move(name);
    o.value = std::move(value);
    o.items = std::move(items);
    o.selected = std::move(selected);
    o.size = TButtonSize::sm;
    return new TPopup(o, parent);
}

TMenuItem item(const std::string& id, const QString& title, std::function<void()> action) {
    TMenuItem i;
    i.id = q(id);
    i.title = title;
    i.action = std::move(action);
    return i;
}

// The runtime remembered for new sessions on a host; the mock never reads it.
std::string rememberedRuntimeOf(TolvaneStore& store, const std::string& scope) {
    if (scope.empty() || store.mock()) return "";
    // The key carries the host, so each scope has its own entry. A stored value that is not a
    // string counts as nothing remembered.
    const auto value = store.sessionPreferences().value("newRuntime." + scope);
    return value && std::holds_alternative<std::string>(*value) ? std::get<std::string>(*value) : "";
}

// A place in the pane whose content is replaced as a whole.
QWidget* defaultsHolder(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    return holder;
}

// The old content may be the popup whose entry asked for this, so it goes later.
void defaultsRefill(QWidget* holder, QWidget* content) {
    // takeAt hands over the layout item but not the widget in it, so the item is deleted here and
    // the widget separately.
    while (QLayoutItem* it = holder->layout()->takeAt(0)) {
        if (QWidget* w = it->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    // A null `content` leaves the holder empty, which is how the error block disappears.
    if (content) holder->layout()->addWidget(content);
}

// Puts `fresh` where `old` was in `box` (or at its end), and lets `old` go.
template <class W>
void defaultsSwap(QVBoxLayout* box, W*& old, W* fresh) {
    if (old) {
        // replaceWidget returns the old widget's layout item, which the caller then owns.
        // Replacing in place keeps the model cell above the context row when only one of them
        // changes.
        delete box->replaceWidget(old, fresh);
        old->hide();
        old->deleteLater();
    } else {
        box->addWidget(fresh);
    }
    old = fresh;
}

}  // namespace

DefaultsSettings::DefaultsSettings(TolvaneStore& store, QWidget* parent, FrameworkSection framework)
    : QWidget(parent), store_(store), makeFramework_(std::move(framework)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const auto requested = store_.settingsModelHost();
    host_ = requested ? *requested : fallbackHost();
    scope_ = requested.value_or("");
    overrides_ = !scope_.empty() || store_.settingsOverridesOpen();
    // The request is used up by the line above. Clearing it before the connection below keeps this
    // reset from coming back as a change.
    store_.setSettingsOverridesOpen(false);
    remembered_ = rememberedRuntimeOf(store_, scope_);
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field f) {
        if (f == TolvaneStore::Field::settingsModelHost) followModelHost();
        else if (f == TolvaneStore::Field::settingsOverridesOpen) followOverridesRequest();
    });
    // Nothing is loaded yet, so this shows the placeholder while the reload runs.
    refresh();
    reload(QPointer<DefaultsSettings>(this));
}

// Takes the local host's id from the inventory. If no entry is local, or the first local one has
// no id, the first known host is used, and "local" when there are no hosts at all.
std::string DefaultsSettings::fallbackHost() const {
    for (const auto& h : store_.inventory()) {
        if (h.local != true) continue;
        if (h.id) return *h.id;
        break;
    }
    return store_.hosts().empty() ? "local" : store_.hosts().front();
}

void DefaultsSettings::followModelHost() {
    const auto requested = store_.settingsModelHost();
    setScope(requested.value_or(""));
    // An empty scope leaves host_ alone in setScope(), so the host must be put back here;
    // otherwise the roster of the host requested before would stay in use.
    if (!requested) setHost(fallbackHost());
    setOverrides(requested.has_value());
}

void DefaultsSettings::followOverridesRequest() {
    if (!store_.settingsOverridesOpen()) return;
    setOverrides(true);
    // Clearing the flag may announce another change; that one ends at the test above.
    store_.setSettingsOverridesOpen(false);
}

QCoro::Task<void> DefaultsSettings::reload(QPointer<DefaultsSettings> self) {
    if (self) co_await self->load();
}

QCoro::Task<void> DefaultsSettings::load() {
    if (host_.empty()) co_return;
    QPointer<DefaultsSettings> self(this);
    const std::string h = host_;
    // The shared pointer is kept for the whole coroutine, so the runner lives through all three
    // waits whatever happens to the pane.
    const auto runner = store_.cli();
    std::vector<std::string> configArgs{"config", "get"};
    // The configuration is read without a host, since one document holds both the global values
    // and those under "hosts"; the two commands below ask about host h.
    Envelope config = co_await runner->run(configArgs, std::nullopt);
    if (!self) co_return;
    std::vector<std::string> listArgs{"models", "ls", "--all"};
    Envelope list = co_await runner->run(listArgs, h);
    if (!self) co_return;
    std::vector<std::string> defaultsArgs{"models", "defaults"};
    Envelope defaults = co_await runner->run(defaultsArgs, h);
    // A host picked during the waits has started its own load, so these replies are dropped whole
    // rather than mixed with the new host's.
    if (!self || host_ != h) co_return;
    const JSONValue* doc = config.data ? config.data->member("config") : nullptr;
    config_ = doc ? std::optional(*doc) : std::nullopt;
    roster_ = decoded<ModelsList>(list);
    defaults_ = decoded<ModelsDefaults>(defaults);
    // Only one failure is shown, the first in the order the commands ran, together with the
    // arguments that produced it. The data of the other replies has been taken over above all the
    // same.
    if (config.ok != true) {
        failure_ = config;
        failedArgs_ = {"config", "get"};
    } else if (list.ok != true) {
        failure_ = list;
        failedArgs_ = CLIArgs::full(listArgs, h);
    } else if (defaults.ok != true) {
        failure_ = defaults;
        failedArgs_ = CLIArgs::full(defaultsArgs, h);
    } else if (failureFromLoad_) {
        // A load that fully succeeds clears a load failure the operator has since fixed.
        failure_.reset();
        failedArgs_.clear();
    }
    if (config.ok != true || list.ok != true || defaults.ok != true) failureFromLoad_ = true;
    loaded_ = true;
    refresh();
}

void DefaultsSettings::reloadConfig() { readConfig(QPointer<DefaultsSettings>(this)); }

QCoro::Task<void> DefaultsSettings::readConfig(QPointer<DefaultsSettings> self) {
    if (!self) co_return;
    const auto runner = self->store_.cli();
    std::vector<std::string> args{"config", "get"};
    Envelope reply = co_await runner->run(args, std::nullopt);
    if (!self) co_return;
    // A failed read keeps the config_ already held, so the editors go on showing the last known
    // values beside the error. load() differs: it replaces config_ even then.
    if (reply.ok == true) {
        const JSONValue* doc = reply.data ? reply.data->member("config") : nullptr;
        self->config_ = doc ? std::optional(*doc) : std::nullopt;
    } else {
        self->failure_ = reply;
        self->failedArgs_ = args;
        // Marked as a load failure so that the next fully successful load() removes it.
        self->failureFromLoad_ = true;
    }
    self->refresh();
}

// Writes the roles one by one and stops at the first failure. If "agent" fails after
// "orchestrator" was written, "lane" is not sent and the first write stands; the load() that
// follows shows what is really stored. The arguments are taken by value because the coroutine
// outlives the menu action that starts it.
QCoro::Task<void> DefaultsSettings::setRuntime(std::string runtime, std::vector<std::string> forRoles) {
    QPointer<DefaultsSettings> self(this);
    // Disables the "Start with" popup through header() until the writes and the reload are done.
    saving_ = true;
    failure_.reset();
    refresh();
    for (const std::string& role : forRoles) {
        std::vector<std::string> args{"config", "set", "defaults." + role + "_runtime", runtime};
        Envelope reply = co_await store_.cli()->run(args, std::nullopt);
        if (!self) co_return;
        if (reply.ok != true) {
            failure_ = reply;
            failedArgs_ = args;
            // Tells the load() below that this failure is not its own, so a successful reload
            // leaves the message on show.
            failureFromLoad_ = false;
            break;
        }
    }
    co_await load();
    if (!self) co_return;
    saving_ = false;
    refresh();
}

// Static, so a menu action can call it with a pointer that has already gone null.
QCoro::Task<void> DefaultsSettings::runtimeTask(QPointer<DefaultsSettings> self, std::string runtime,
                                                std::vector<std::string> forRoles) {
    if (self) co_await self->setRuntime(std::move(runtime), std::move(forRoles));
}

void DefaultsSettings::setRememberedRuntime(const std::string& runtime) {
    remembered_ = runtime;
    // With a mock store the choice lives only in remembered_. An empty runtime means "Use default"
    // and removes the key instead of storing an empty string.
    if (!store_.mock() && !scope_.empty()) {
        const std::string key = "newRuntime." + scope_;
        if (runtime.empty()) store_.sessionPreferences().remove(key);
        else store_.sessionPreferences().set(key, runtime);
    }
    refresh();
}

void DefaultsSettings::setScope(const std::string& scope) {
    if (scope != scope_) {
        scope_ = scope;
        remembered_ = rememberedRuntimeOf(store_, scope);
    }
    // Choosing all hosts keeps host_, so the rosters on show still come from the host looked at
    // last.
    if (!scope.empty()) setHost(scope);
    refresh();
}

void DefaultsSettings::setHost(const std::string& host) {
    if (host == host_) return;
    host_ = host;
    reload(QPointer<DefaultsSettings>(this));
}

void DefaultsSettings::setRole(const std::string& role) {
    role_ = role;
    refresh();
}

void DefaultsSettings::setOverrides(bool on) {
    // overrides_ is updated before the disclosure is told, so an expandedChanged that comes back
    // through setOverrides() ends at this test.
    if (on == overrides_) return;
    overrides_ = on;
    // Counts collapses as well as expansions, so a framework reply asked for before the latest
    // change is ignored by fetchFrameworks().
    ++frameworkGeneration_;
    // Before the body exists only the flag is kept; build() passes it to the disclosure and does
    // the fetch itself.
    if (!disclosure_) return;
    disclosure_->setExpanded(on);
    if (on) fetchFrameworks(QPointer<DefaultsSettings>(this), frameworkGeneration_);
}

QCoro::Task<void> DefaultsSettings::fetchFrameworks(QPointer<DefaultsSettings> self, int generation) {
    if (!self) co_return;
    const std::shared_ptr<CLIRunner> runner = self->store_.cli();
    const Envelope reply = co_await runner->run(CLICommands::frameworkList());
    // The reply is read whatever its `ok`; a collapse since then ends interest in it.
    if (!self || self->frameworkGeneration_ != generation) co_return;
    self->showFrameworks(decoded<FrameworkList>(reply));
}

void DefaultsSettings::showFrameworks(FrameworkList list) {
    // An unchanged list keeps the section as it is, checks and all.
    if (framework_ && list == frameworks_) return;
    frameworks_ = std::move(list);
    // The list is remembered even if no section can be made, because there is no factory or the
    // body is not built yet.
    if (!makeFramework_ || !frameworkHolder_) return;
    framework_ = makeFramework_(frameworks_, frameworkHolder_);
    defaultsRefill(frameworkHolder_, framework_);
}

// An explicit configuration value wins over the runtime the backend reported for the role; ""
// means neither names one.
std::string DefaultsSettings::runtimeOf(const std::string& role) const {
    if (const auto configured = text(config_, {"defaults", role + "_runtime"})) return *configured;
    if (defaults_.role_runtimes) {
        const auto it = defaults_.role_runtimes->find(role);
        if (it != defaults_.role_runtimes->end()) return it->second;
    }
    return "";
}

// Reads exactly one level and never falls back from a host to the global value, so an absent
// member shows as inherited. For claude and agent the model path is models.claude.agent.model with
// no scope and hosts.h1.models.claude.agent.model with scope h1.
DefaultRow DefaultsSettings::row(const std::string& runtime, const std::string& role, const std::string& scope) const {
    DefaultRow out;
    if (scope.empty()) {
        out.model = text(config_, {"models", runtime, role, "model"});
        out.effort = text(config_, {"models", runtime, role, "effort"});
    } else {
        out.model = text(config_, {"hosts", scope, "models", runtime, role, "model"});
        out.effort = text(config_, {"hosts", scope, "models", runtime, role, "effort"});
    }
    return out;
}

// Looks the roster up by host_, not scope_, so a list is offered under "All hosts" too. A host or
// runtime that is absent from the roster gives an empty list.
std::vector<ModelEntry> DefaultsSettings::models(const std::string& runtime) const {
    for (const HostRoster& h : roster_.hosts.value_or(std::vector<HostRoster>{})) {
        if (!h.id || *h.id != host_) continue;
        if (!h.runtimes) return {};
        const auto it = h.runtimes->find(runtime);
        return it != h.runtimes->end() && it->second.models ? *it->second.models : std::vector<ModelEntry>{};
    }
    return {};
}

QString DefaultsSettings::failureCommand() const {
    // No host is passed here because failedArgs_ already contains the one its command ran with.
    return q("tolvane " + Shell::join(CLIArgs::full(failedArgs_, std::nullopt)));
}

DefaultModelCell* DefaultsSettings::defaultCell(const std::string& runtime) const {
    const auto it = defaultCells_.find(runtime);
    return it == defaultCells_.end() ? nullptr : it->second;
}

DefaultModelCell* DefaultsSettings::overrideCell(const std::string& runtime) const {
    const auto it = overrideEditors_.find(runtime);
    return it == overrideEditors_.end() ? nullptr : it->second.cell;
}

ContextDefaultRow* DefaultsSettings::contextRow(const std::string& runtime) const {
    const auto it = overrideEditors_.find(runtime);
    return it == overrideEditors_.end() ? nullptr : it->second.context;
}

// The placeholder until the first load; then the pane, built once, whose editors keep what the
// operator typed and what the backend said while its popups and error block follow each change.
void DefaultsSettings::refresh() {
    if (!loaded_) {
        if (!loading_) {
            loading_ = new LoadingBlock({0.6, 0.4, 0.5}, 0.3, false);
            layout()->addWidget(loading_);
        }
        return;
    }
    if (loading_) {
        loading_->hide();
        loading_->deleteLater();
        loading_ = nullptr;
    }
    // Waiting for the first load means the cells are created with loaded rows and rosters.
    if (!body_) build();
    // These three are recreated on every refresh, so they need no code to update them in place;
    // the editors are not, since that would lose typed text.
    defaultsRefill(header_, header());
    defaultsRefill(pickers_, pickers());
    defaultsRefill(error_, errorBlock());
    // A visible empty holder would still take the column's spacing.
    error_->setVisible(failure_.has_value());
    syncEditors();
}

void DefaultsSettings::build() {
    const double zf = z();
    body_ = new QWidget(this);
    auto* c = new QVBoxLayout(body_);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(int(20 * zf));
    header_ = defaultsHolder(body_);
    c->addWidget(header_);
    auto* defaultsColumn = new QVBoxLayout;
    defaultsColumn->setSpacing(int(16 * zf));
    for (const std::string& rt : runtimes) {
        auto* line = new QHBoxLayout;
        line->setSpacing(int(12 * zf));
        auto* label = new TText(name(rt), TType::small, P::TokenName::text2, 1, body_);
        label->setFixedSize(int(96 * zf), int(24 * zf));
        line->addWidget(label, 0, Qt::AlignTop);
        defaultCells_[rt] = makeCell(rt, "default", std::nullopt, false, body_);
        line->addWidget(defaultCells_[rt], 1);
        defaultsColumn->addLayout(line);
    }
    c->addLayout(defaultsColumn);
    c->addWidget(new TText(QStringLiteral("New sessions use these defaults unless overridden."), TType::caption,
                           P::TokenName::text3, 0, body_));
    c->addWidget(new SheetHairline(Qt::Horizontal, P::TokenName::border, body_));

    auto* overrides = new QWidget;
    auto* oc = new QVBoxLayout(overrides);
    oc->setContentsMargins(0, int(12 * zf), 0, 0);
    oc->setSpacing(int(16 * zf));
    pickers_ = defaultsHolder(overrides);
    oc->addWidget(pickers_);
    for (const std::string& rt : runtimes) {
        auto* box = new QVBoxLayout;
        box->setSpacing(int(8 * zf));
        // Attached to its parent layout before it is filled, so that its parentWidget() is known
        // when syncEditors() creates editors for it.
        oc->addLayout(box);
        box->addWidget(new TText(name(rt), TType::small, P::TokenName::text2, 1, overrides));
        // Only the box is recorded now; the cell and context pointers stay null until the first
        // syncEditors(), which appends them below the label.
        overrideEditors_[rt].box = box;
    }
    oc->addWidget(new SheetHairline(Qt::Horizontal, P::TokenName::border, overrides));
    frameworkHolder_ = defaultsHolder(overrides);
    oc->addWidget(frameworkHolder_);
    disclosure_ =
        new TDisclosure(QStringLiteral("Overrides & framework"), std::nullopt, overrides_, overrides, 0, body_);
    connect(disclosure_, &TDisclosure::expandedChanged, this, [this](bool on) { setOverrides(on); });
    c->addWidget(disclosure_);

    error_ = defaultsHolder(body_);
    c->addWidget(error_);
    c->addStretch(1);
    layout()->addWidget(body_);
    // A pane that opens expanded gets no expansion event, so the first fetch is started here.
    if (overrides_) fetchFrameworks(QPointer<DefaultsSettings>(this), frameworkGeneration_);
}

QWidget* DefaultsSettings::header() {
    QPointer<DefaultsSettings> self(this);
    auto* w = new QWidget;
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new TText(QStringLiteral("Start with"), TType::small, P::TokenName::text2, 1, w));
    line->addStretch(1);
    std::vector<TMenuItem> startItems;
    for (const std::string& rt : runtimes)
        startItems.push_back(item(rt, name(rt), [self, rt] {
            runtimeTask(self, rt, {"orchestrator", "agent", "lane"});
        }));
    const std::string current = runtime();
    auto* start = popup(std::nullopt, current.empty() ? QStringLiteral("Available runtime") : name(current), startItems,
                        q(current), w, QStringLiteral("Start with"));
    start->setEnabled(!saving_);
    line->addWidget(start);
    return w;
}

QWidget* DefaultsSettings::pickers() {
    QPointer<DefaultsSettings> self(this);
    auto* w = new QWidget;
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(16 * z()));
    auto* line = new QHBoxLayout;
    line->setSpacing(int(8 * z()));
    // The actions hold a guarded pointer, since a menu entry may run after the pane is gone.
    std::vector<TMenuItem> scopes{item("", QStringLiteral("All hosts"), [self] {
        if (self) self->setScope("");
    })};
    for (const std::string& h : store_.hosts())
        scopes.push_back(item(h, q(store_.label(h)), [self, h] {
            if (self) self->setScope(h);
        }));
    line->addWidget(popup(std::nullopt, scope_.empty() ? QStringLiteral("All hosts") : q(store_.label(scope_)), scopes,
                          q(scope_), w, QStringLiteral("Host")));
    std::vector<TMenuItem> roleItems;
    for (const std::string& r : roles)
        roleItems.push_back(item(r, ModelMenus::capitalized(q(r)), [self, r] {
            if (self) self->setRole(r);
        }));
    line->addWidget(
        popup(std::nullopt, ModelMenus::capitalized(q(role_)), roleItems, q(role_), w, QStringLiteral("Role")));
    line->addStretch(1);
    column->addLayout(line);
    // A host scope edits the runtime remembered for new sessions there, a local preference. Under
    // all hosts the popup writes the configuration for the chosen role instead, and the "default"
    // role gets no runtime popup.
    if (!scope_.empty()) {
        std::vector<TMenuItem> choices{item("", QStringLiteral("Use default"), [self] {
            if (self) self->setRememberedRuntime("");
        })};
        for (const std::string& rt : runtimes)
            choices.push_back(item(rt, name(rt), [self, rt] {
                if (self) self->setRememberedRuntime(rt);
            }));
        column->addWidget(popup(QStringLiteral("Runtime on this host"),
                                remembered_.empty() ? QStringLiteral("Use default") : name(remembered_), choices,
                                q(remembered_), w));
    } else if (role_ != "default") {
        std::vector<TMenuItem> choices;
        for (const std::string& rt : runtimes)
            choices.push_back(item(rt, name(rt), [self, rt, r = role_] { runtimeTask(self, rt, {r}); }));
        column->addWidget(popup(QStringLiteral("Runtime"), name(runtimeOf(role_)), choices, std::nullopt, w));
    }
    return w;
}

QWidget* DefaultsSettings::errorBlock() {
    if (!failure_) return nullptr;
    ErrorBlockContent e;
    // A failure without an error message still gets a heading, and the command below it shows what
    // was run.
    e.message = failure_->error && failure_->error->message ? q(*failure_->error->message)
                                                            : QStringLiteral("Could not save defaults");
    if (failure_->error && failure_->error->hint) e.hint = q(*failure_->error->hint);
    e.command = failureCommand();
    return new ErrorBlock(e);
}

DefaultModelCell* DefaultsSettings::makeCell(const std::string& runtime, const std::string& role,
                                             const std::optional<std::string>& host, bool inherited, QWidget* parent) {
    QPointer<DefaultsSettings> self(this);
    // Closes the loop after a write: the cell calls this, the configuration is read again, and
    // refresh() brings the stored values back to the cells through syncEditors().
    const auto onSaved = [self] {
        if (self) self->reloadConfig();
    };
    return new DefaultModelCell(store_, {runtime, role, host, models(runtime), inherited, onSaved},
                                row(runtime, role, host.value_or("")), parent);
}

// Editors are kept while their identity (runtime, role, scope) stays and take the reloaded
// values in place; another role or scope gives fresh ones.
void DefaultsSettings::syncEditors() {
    const std::optional<std::string> scopeHost = scope_.empty() ? std::nullopt : std::optional(scope_);
    for (const std::string& rt : runtimes) {
        defaultCells_[rt]->setModels(models(rt));
        defaultCells_[rt]->setDefaults(row(rt, "default", ""));
        Overrides& o = overrideEditors_[rt];
        // Role and scope are part of the key, for example "claude:agent:h1", or "claude:agent:"
        // for all hosts. Without them a kept cell would go on writing to the role and host it was
        // created with.
        const std::string cellKey = rt + ":" + role_ + ":" + scope_;
        if (o.cell && o.cellKey == cellKey) {
            o.cell->setModels(models(rt));
            o.cell->setDefaults(row(rt, role_, scope_));
        } else {
            defaultsSwap(o.box, o.cell, makeCell(rt, role_, scopeHost, true, o.box->parentWidget()));
            o.cellKey = cellKey;
        }
        // The role is left out because the context limit is per runtime and host, so switching
        // roles keeps the row and any text typed in it.
        const std::string contextKey = "ctx:" + rt + ":" + scope_;
        if (o.context && o.contextKey == contextKey) {
            // Qualified because the member row() would hide the free function. This one reads the
            // loaded defaults_, not config_.
            o.context->setDefaults(tolvane::row(defaults_, rt, "default"));
        } else {
            defaultsSwap(o.box, o.context,
                         new ContextDefaultRow(store_, rt, scopeHost, tolvane::row(defaults_, rt, "default"),
                                               o.box->parentWidget()));
            o.contextKey = contextKey;
        }
    }
}

}  // namespace tolvane

#include "moc_DefaultsSettings.cpp"
