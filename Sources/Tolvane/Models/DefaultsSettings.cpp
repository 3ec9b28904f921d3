#include "Tolvane/Models/DefaultsSettings.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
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

template <class T>
T decoded(const Envelope& reply) {
    if (!reply.data) return T{};
    return reply.data->decode<T>().value_or(T{});
}

TPopup* popup(std::optional<QString> label, QString value, std::vector<TMenuItem> items,
              std::optional<QString> selected, QWidget* parent) {
    TPopupOptions o;
    o.label = std::move(label);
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

}  // namespace

DefaultsSettings::DefaultsSettings(TolvaneStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const auto& requested = store_.settingsModelHost();
    if (requested) {
        host_ = *requested;
    } else {
        for (const auto& h : store_.inventory())
            if (h.local == true && h.id) {
                host_ = *h.id;
                break;
            }
        if (host_.empty()) host_ = store_.hosts().empty() ? "local" : store_.hosts().front();
    }
    scope_ = requested.value_or("");
    overrides_ = !scope_.empty() || store_.settingsOverridesOpen();
    store_.setSettingsOverridesOpen(false);
    if (!scope_.empty() && !store_.mock()) {
        const auto value = store_.sessionPreferences().value("newRuntime." + scope_);
        if (value && std::holds_alternative<std::string>(*value)) remembered_ = std::get<std::string>(*value);
    }
    rebuild();
    reload(QPointer<DefaultsSettings>(this));
}

QCoro::Task<void> DefaultsSettings::reload(QPointer<DefaultsSettings> self) {
    if (self) co_await self->load();
}

QCoro::Task<void> DefaultsSettings::load() {
    if (host_.empty()) co_return;
    QPointer<DefaultsSettings> self(this);
    const std::string h = host_;
    const auto runner = store_.cli();
    std::vector<std::string> configArgs{"config", "get"};
    Envelope config = co_await runner->run(configArgs, std::nullopt);
    if (!self) co_return;
    std::vector<std::string> listArgs{"models", "ls", "--all"};
    Envelope list = co_await runner->run(listArgs, h);
    if (!self) co_return;
    std::vector<std::string> defaultsArgs{"models", "defaults"};
    Envelope defaults = co_await runner->run(defaultsArgs, h);
    if (!self || host_ != h) co_return;
    const JSONValue* doc = config.data ? config.data->member("config") : nullptr;
    config_ = doc ? std::optional(*doc) : std::nullopt;
    roster_ = decoded<ModelsList>(list);
    defaults_ = decoded<ModelsDefaults>(defaults);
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
    rebuild();
}

QCoro::Task<void> DefaultsSettings::setRuntime(std::string runtime, std::vector<std::string> forRoles) {
    QPointer<DefaultsSettings> self(this);
    saving_ = true;
    failure_.reset();
    rebuild();
    for (const std::string& role : forRoles) {
        std::vector<std::string> args{"config", "set", "defaults." + role + "_runtime", runtime};
        Envelope reply = co_await store_.cli()->run(args, std::nullopt);
        if (!self) co_return;
        if (reply.ok != true) {
            failure_ = reply;
            failedArgs_ = args;
            failureFromLoad_ = false;
            break;
        }
    }
    co_await load();
    if (!self) co_return;
    saving_ = false;
    rebuild();
}

QCoro::Task<void> DefaultsSettings::runtimeTask(QPointer<DefaultsSettings> self, std::string runtime,
                                                std::vector<std::string> forRoles) {
    if (self) co_await self->setRuntime(std::move(runtime), std::move(forRoles));
}

void DefaultsSettings::reloadConfig() { reload(QPointer<DefaultsSettings>(this)); }

void DefaultsSettings::setRememberedRuntime(const std::string& runtime) {
    remembered_ = runtime;
    if (!store_.mock() && !scope_.empty()) {
        const std::string key = "newRuntime." + scope_;
        if (runtime.empty()) store_.sessionPreferences().remove(key);
        else store_.sessionPreferences().set(key, runtime);
    }
    rebuild();
}

void DefaultsSettings::setScope(const std::string& scope) {
    scope_ = scope;
    remembered_.clear();
    if (!store_.mock() && !scope.empty()) {
        const auto value = store_.sessionPreferences().value("newRuntime." + scope);
        if (value && std::holds_alternative<std::string>(*value)) remembered_ = std::get<std::string>(*value);
    }
    if (!scope.empty() && scope != host_) {
        host_ = scope;
        reload(QPointer<DefaultsSettings>(this));
    }
    rebuild();
}

void DefaultsSettings::setRole(const std::string& role) {
    role_ = role;
    rebuild();
}

std::string DefaultsSettings::runtimeOf(const std::string& role) const {
    if (const auto configured = text(config_, {"defaults", role + "_runtime"})) return *configured;
    if (defaults_.role_runtimes) {
        const auto it = defaults_.role_runtimes->find(role);
        if (it != defaults_.role_runtimes->end()) return it->second;
    }
    return "";
}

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
    return q("tolvane " + Shell::join(CLIArgs::full(failedArgs_, std::nullopt)));
}

void DefaultsSettings::rebuild() {
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* c = new QVBoxLayout(body_);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(int(20 * z()));
    layout()->addWidget(body_);
    if (!loaded_) {
        c->addWidget(new LoadingBlock({0.6, 0.4, 0.5}, 0.3, false));
        return;
    }
    QPointer<DefaultsSettings> self(this);

    auto* header = new QHBoxLayout;
    header->addWidget(new TText(QStringLiteral("Start with"), TType::small, P::TokenName::text2, 1, body_));
    header->addStretch(1);
    std::vector<TMenuItem> startItems;
    for (const std::string& rt : runtimes)
        startItems.push_back(item(rt, name(rt), [self, rt] {
            runtimeTask(self, rt, {"orchestrator", "agent", "lane"});
        }));
    const std::string current = runtime();
    auto* start = popup(std::nullopt, current.empty() ? QStringLiteral("Available runtime") : name(current), startItems,
                        q(current), body_);
    start->setEnabled(!saving_);
    header->addWidget(start);
    c->addLayout(header);

    for (const std::string& rt : runtimes) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        auto* label = new TText(name(rt), TType::small, P::TokenName::text2, 1, body_);
        label->setFixedSize(int(96 * z()), int(24 * z()));
        line->addWidget(label, 0, Qt::AlignTop);
        line->addWidget(new DefaultModelCell(store_,
                                             {rt, "default", std::nullopt, models(rt), false,
                                              [self] {
                                                  if (self) self->reloadConfig();
                                              }},
                                             row(rt, "default", ""), body_),
                        1);
        c->addLayout(line);
    }
    c->addWidget(new TText(QStringLiteral("New sessions use these defaults unless overridden."), TType::caption,
                           P::TokenName::text3, 0, body_));

    auto* overrides = new QWidget;
    auto* oc = new QVBoxLayout(overrides);
    oc->setContentsMargins(0, 12, 0, 0);
    oc->setSpacing(16);
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(8);
    std::vector<TMenuItem> scopes{item("", QStringLiteral("All hosts"), [self] {
        if (self) self->setScope("");
    })};
    for (const std::string& h : store_.hosts())
        scopes.push_back(item(h, q(store_.label(h)), [self, h] {
            if (self) self->setScope(h);
        }));
    pickers->addWidget(popup(std::nullopt, scope_.empty() ? QStringLiteral("All hosts") : q(store_.label(scope_)),
                             scopes, q(scope_), overrides));
    std::vector<TMenuItem> roleItems;
    for (const std::string& r : roles)
        roleItems.push_back(item(r, ModelMenus::capitalized(q(r)), [self, r] {
            if (self) self->setRole(r);
        }));
    pickers->addWidget(popup(std::nullopt, ModelMenus::capitalized(q(role_)), roleItems, q(role_), overrides));
    pickers->addStretch(1);
    oc->addLayout(pickers);
    if (!scope_.empty()) {
        std::vector<TMenuItem> choices{item("", QStringLiteral("Use default"), [self] {
            if (self) self->setRememberedRuntime("");
        })};
        for (const std::string& rt : runtimes)
            choices.push_back(item(rt, name(rt), [self, rt] {
                if (self) self->setRememberedRuntime(rt);
            }));
        oc->addWidget(popup(QStringLiteral("Runtime on this host"),
                            remembered_.empty() ? QStringLiteral("Use default") : name(remembered_), choices,
                            q(remembered_), overrides));
    } else if (role_ != "default") {
        std::vector<TMenuItem> choices;
        for (const std::string& rt : runtimes)
            choices.push_back(item(rt, name(rt), [self, rt, r = role_] { runtimeTask(self, rt, {r}); }));
        oc->addWidget(popup(QStringLiteral("Runtime"), name(runtimeOf(role_)), choices, std::nullopt, overrides));
    }
    const std::optional<std::string> scopeHost = scope_.empty() ? std::nullopt : std::optional(scope_);
    for (const std::string& rt : runtimes) {
        oc->addWidget(new TText(name(rt), TType::small, P::TokenName::text2, 1, overrides));
        oc->addWidget(new DefaultModelCell(store_,
                                           {rt, role_, scopeHost, models(rt), true,
                                            [self] {
                                                if (self) self->reloadConfig();
                                            }},
                                           row(rt, role_, scope_), overrides));
        oc->addWidget(new ContextDefaultRow(store_, rt, scopeHost, tolvane::row(defaults_, rt, "default"), overrides));
    }
    auto* disclosure =
        new TDisclosure(QStringLiteral("Overrides & framework"), std::nullopt, overrides_, overrides, 0, body_);
    connect(disclosure, &TDisclosure::expandedChanged, this, [this](bool on) { overrides_ = on; });
    c->addWidget(disclosure);

    if (failure_) {
        ErrorBlockContent e;
        e.message = failure_->error && failure_->error->message ? q(*failure_->error->message)
                                                                : QStringLiteral("Could not save defaults");
        if (failure_->error && failure_->error->hint) e.hint = q(*failure_->error->hint);
        e.command = failureCommand();
        c->addWidget(new ErrorBlock(e, body_));
    }
    c->addStretch(1);
}

}  // namespace tolvane
