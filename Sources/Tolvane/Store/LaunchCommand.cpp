/*
 * Picks one of three command builders from the form's kind and role: a lane without a role runs
 * its command directly.
 */
#include "Tolvane/Store/LaunchCommand.h"

namespace tolvane::LaunchCommand {

CLICommands::Line argv(const CreateState& s, bool plainSession) {
    const std::vector<std::string> model = s.model.flags();
    if (s.kind == "lane" && !plainSession) {
        if (s.role.empty()) return CLICommands::laneRun(s.name, s.host, s.command);
        return CLICommands::lane(s.role, s.ref, s.host, s.tier, s.runtime,
                                 std::vector<std::string>(s.flags.begin(), s.flags.end()), model);
    }
    // A lane form with `plainSession` also arrives here, its kind still "lane"; role, reference,
    // tier and flags are not passed on.
    CLICommands::StartOptions options;
    options.name = s.name;
    options.kind = s.kind;
    options.host = s.host;
    options.runtime = s.runtime;
    options.cwd = s.cwd;
    options.prompt = s.prompt;
    options.worktree = s.worktree;
    options.model = model;
    return CLICommands::start(options);
}

}  // namespace tolvane::LaunchCommand
