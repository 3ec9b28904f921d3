#pragma once

// One entry of the command palette and its leading mark.

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "Tolvane/DesignSystem/Activity/ActivityInfo.h"

namespace tolvane {

struct PaletteMark {
    enum class Kind { status, permission, none, plus, info, decision, dialog };
    Kind kind = Kind::none;
    std::optional<ActivityInfo> status;     // for `status`: the unit's activity
    std::optional<std::string> permission;  // for `permission`: the host's mode, when known

    static PaletteMark of(Kind kind) { return {kind, std::nullopt, std::nullopt}; }
    static PaletteMark ofStatus(ActivityInfo info) { return {Kind::status, std::move(info), std::nullopt}; }
    static PaletteMark ofPermission(std::optional<std::string> mode) {
        return {Kind::permission, std::nullopt, std::move(mode)};
    }
};

struct PaletteCommand {
    QString id;  // stable: the recents keep it; "role-" ids rank higher
    QString group;
    QString title;
    std::optional<QString> subtitle;
    QString keywords;  // seen only by the search
    bool searchOnly = false;
    std::optional<QString> key;  // the key cap shown
    PaletteMark mark;
    bool destructive = false;
    // A lane role without a pattern takes any text: it ranks as any other entry does, never over
    // the command the query names ("add machine" is Add machine…, not a lane).
    bool echoesQuery = false;
    std::function<void()> run;
};

}  // namespace tolvane
