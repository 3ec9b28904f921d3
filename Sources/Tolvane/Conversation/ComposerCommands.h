#pragma once

// Loads and caches the slash commands of the composer's unit; an identity (target, runtime and
// folder) says when the list is stale, and a token drops replies for an older identity.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Conversation/ComposerCommand.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class TolvaneStore;

class ComposerCommands : public QObject {
    Q_OBJECT
public:
    static constexpr double freshFor = 30;

    const std::vector<ComposerCommand>& rows() const { return rows_; }
    bool loading() const { return loading_; }
    bool ready() const { return ready_; }
    const std::optional<Envelope>& failure() const { return failure_; }
    int selected() const { return selected_; }
    const std::optional<std::string>& dismissed() const { return dismissed_; }
    const std::string& identity() const { return identity_; }

    void setSelected(int selected);
    void setDismissed(std::optional<std::string> dismissed);

    // Target key, "|", the unit's runtime, "|", its folder.
    static std::string identity(const TermTarget& target, const TolvaneStore& store);
    // Forgets the list when the identity changed.
    void invalidate(const std::string& identity);
    // Loads the list unless a fresh one is held (or with `refresh`, always, asking the backend to
    // read it again).
    QCoro::Task<void> load(TermTarget target, std::string identity, QPointer<TolvaneStore> store, bool refresh);

Q_SIGNALS:
    void changed();

private:
    template <class T>
    void assign(T& member, T value) {
        if (member == value) return;
        member = std::move(value);
        Q_EMIT changed();
    }

    std::vector<ComposerCommand> rows_;
    bool loading_ = false;
    bool ready_ = false;
    std::optional<Envelope> failure_;
    int selected_ = 0;
    std::optional<std::string> dismissed_;
    std::string identity_;
    QUuid token_ = QUuid::createUuid();
    std::optional<double> loadedAt_;  // uptime of the last successful load
};

}  // namespace tolvane
