#include "Tolvane/Store/UnitAdoption.h"

#include <QPointer>
#include <memory>

#include "Tolvane/Store/SessionLaunch.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

CreateState adoptedForm(const Unit& unit, const std::string& host) {
    CreateState form;
    form.kind = unit.role.value_or("agent");
    form.name = displayName(unit);
    form.host = host;
    form.runtime = unit.runtime.value_or("");
    form.cwd = unit.dir.value_or("");
    form.model =
        ModelSelection{unit.model.value_or(""), unit.effort.value_or(""),
                       unit.ctx_limit ? std::to_string(*unit.ctx_limit) : std::string(), unit.provider.value_or("")};
    return form;
}

QCoro::Task<void> adoptUnit(TolvaneStore& store, TermTarget term, Unit unit) {
    if (store.sessions().contains(term.id())) co_return;
    auto launch = std::make_shared<SessionLaunch>(adoptedForm(unit, term.host));
    launch->target = term;
    launch->markSubmitted();
    store.setSession(term.id(), launch);

    QPointer<TolvaneStore> alive(&store);
    const TolvaneStore::Roster roster = co_await store.roster(term.host, false);
    if (!alive) co_return;
    launch->roster = roster.first;
    launch->defaults = roster.second;
    launch->notify();
}

}  // namespace tolvane
