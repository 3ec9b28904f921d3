/*
 * Supplies preview screens with store and disk contents: it finds and opens units, empties host
 * frames and lays out a sample project tree. openUnit builds on unit and unitRowID, and
 * explorerTree takes its base folder from explorerBase unless the environment fixes one.
 */
#include "Tolvane/Preview/PreviewFixtures.h"

#include <unistd.h>

#include <QDir>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Store/UnitRoles.h"

namespace tolvane::PreviewFixtures {

namespace fs = std::filesystem;

std::string unitRowID(const UnitPair& pair) { return "unit:" + pair.first + ":" + displayName(pair.second); }

// With units a and b, a search for c returns a. A unit without a name cannot match, but can still
// be the fallback, so a caller that needs exactly this name has to compare it itself.
std::optional<UnitPair> unit(const TolvaneStore& store, std::string_view name) {
    const auto all = store.units();
    for (const auto& pair : all) {
        if (pair.second.name && *pair.second.name == name) return pair;
    }
    if (all.empty()) return std::nullopt;
    return all.front();
}

namespace {

bool finishedLane(const Unit& u) {
    const std::string activity = u.activity.value_or("");
    if (activity == "done" || activity == "failed" || activity == "stopped") return true;
    // An empty result object still counts as running: activity "working" with {} gives false, with
    // one key in the object true.
    const auto* object = u.result ? u.result->asObject() : nullptr;
    return object && !object->empty();
}

}  // namespace

void openUnit(TolvaneStore& store, ShellState& shell, std::string_view name) {
    const auto pair = unit(store, name);
    if (!pair) return;
    // Has to come before the terminal is read below, because the takeover key is built from the
    // terminal the store holds at that point.
    shell.activate(unitRowID(*pair), store, false);
    const Unit& u = pair->second;
    if (!UnitRoles::isProgrammatic(u) || UnitRoles::isCommand(u) || finishedLane(u)) return;
    if (!store.terminal()) return;
    store.insertTakenOver(store.takeoverKey(*store.terminal()));
}

void clearUnits(TolvaneStore& store) {
    auto frames = store.frames();
    for (auto& [host, frame] : frames) {
        frame.units = std::vector<Unit>{};
        frame.other = std::vector<OtherPane>{};
        frame.decisions = std::vector<Decision>{};
        frame.history = std::vector<HistoryEntry>{};
        frame.moves = std::vector<MoveRecord>{};
        if (frame.capacity) {
            frame.capacity->used = 0;
            frame.capacity->heavy_used = 0;
        }
    }
    // The loop edits a copy, so the store sees all hosts emptied in one update.
    store.setFrames(std::move(frames));
}

// An empty XDG_RUNTIME_DIR counts as unset. With /run/user/1000 the result is
// /run/user/1000/tolvane/explorer-preview.
std::string explorerBase(const Environment& env) {
    if (const auto runtime = lookup(env, "XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        return (fs::path(std::string(*runtime)) / "tolvane" / "explorer-preview").string();
    }
    // A shared temporary folder gets a name of this user's own, so nobody else can plant it.
    return (fs::path(QDir::tempPath().toStdString()) / ("tolvane-explorer-preview-" + std::to_string(::getuid())))
        .string();
}

namespace {

// Creates the folder and its parents; an existing base must be ours and not a link.
bool ownFolder(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // Looks at the entry itself, so a link that points to a directory yields false.
    const auto status = fs::symlink_status(path, ec);
    return !ec && fs::is_directory(status);
}

}  // namespace

std::string explorerTree(const Environment& env) {
    const auto fixed = lookup(env, "CFFIXED_USER_HOME");
    const fs::path base = fixed ? fs::path(std::string(*fixed)) : fs::path(explorerBase(env));
    const fs::path root = base / "src" / "example";
    // Only the derived base has its permissions replaced; a folder named by the environment keeps
    // its own.
    if (!fixed) {
        std::error_code ec;
        fs::create_directories(base, ec);
        fs::permissions(base, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    if (ownFolder(base)) {
        for (const char* dir : {"docs", "src/api", "src/web", "tests"}) ownFolder(root / dir);
        for (const char* file : {"README.md", "Makefile", "src/api/server.py", "src/api/routes.py", "src/web/app.tsx",
                                 "tests/test_api.py"}) {
            std::error_code ec;
            const fs::path path = root / file;
            // Checks without following links, so a dangling link counts as present; opening it for
            // writing could create its target.
            if (fs::exists(fs::symlink_status(path, ec))) continue;
            std::ofstream create(path);
        }
        ownFolder(base / "Documents");
    }
    return (root / "src").string();
}

}  // namespace tolvane::PreviewFixtures
