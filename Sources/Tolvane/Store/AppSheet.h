#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Inventory.h"
#include "Tolvane/Model/OtherPane.h"
#include "Tolvane/Model/Unit.h"

namespace tolvane {

// The drag payload of a unit move.
struct MoveSource {
    std::string host;
    std::string name;
    bool operator==(const MoveSource&) const = default;
};

// A dropped move waiting for the operator's confirmation.
struct PendingMove {
    MoveSource source;
    std::string to;
    bool operator==(const PendingMove&) const = default;
};

// The store's modal sheets. A sheet's identity is its case with every payload value, so the
// same case with another payload is another sheet.
class AppSheet {
public:
    enum class Kind {
        removeHost,
        permissions,
        permissionUndo,
        models,
        hostHealth,
        move,
        evacuate,
        details,
        checks,
        send,
        rename,
        adopt,
        addHost,
        shortcuts,
        historySearch,
    };

    static AppSheet removeHost(std::string host) { return withHost(Kind::removeHost, std::move(host)); }
    static AppSheet permissions(std::string host) { return withHost(Kind::permissions, std::move(host)); }
    static AppSheet permissionUndo(std::string host, std::string mode);
    static AppSheet models(std::string host, Unit unit) {
        return withUnit(Kind::models, std::move(host), std::move(unit));
    }
    static AppSheet hostHealth(std::string host) { return withHost(Kind::hostHealth, std::move(host)); }
    static AppSheet move(PendingMove move);
    static AppSheet evacuate(std::string host) { return withHost(Kind::evacuate, std::move(host)); }
    static AppSheet details(std::string moveID) { return withHost(Kind::details, std::move(moveID)); }
    static AppSheet checks(std::vector<Check> checks);
    static AppSheet send(std::string host, Unit unit) { return withUnit(Kind::send, std::move(host), std::move(unit)); }
    static AppSheet rename(std::string host, Unit unit) {
        return withUnit(Kind::rename, std::move(host), std::move(unit));
    }
    static AppSheet adopt(std::string host, OtherPane pane);
    static AppSheet addHost() { return AppSheet(Kind::addHost); }
    static AppSheet shortcuts() { return AppSheet(Kind::shortcuts); }
    static AppSheet historySearch() { return AppSheet(Kind::historySearch); }

    Kind kind() const { return kind_; }
    // The host id (for `details`, the move id).
    const std::string& host() const { return text_; }
    const std::optional<std::string>& mode() const { return mode_; }
    const std::optional<Unit>& unit() const { return unit_; }
    const std::optional<PendingMove>& pendingMove() const { return move_; }
    const std::vector<Check>& checkList() const { return checks_; }
    const std::optional<OtherPane>& pane() const { return pane_; }

    // The case with its payload, as text: tells one presentation from another.
    std::string id() const;

private:
    explicit AppSheet(Kind kind) : kind_(kind) {}
    static AppSheet withHost(Kind kind, std::string host);
    static AppSheet withUnit(Kind kind, std::string host, Unit unit);

    Kind kind_;
    std::string text_;
    std::optional<std::string> mode_;
    std::optional<Unit> unit_;
    std::optional<PendingMove> move_;
    std::vector<Check> checks_;
    std::optional<OtherPane> pane_;
};

}  // namespace tolvane
