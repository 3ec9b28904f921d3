#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

// The protocol every reply speaks; the app stamps it on the envelopes it builds itself too.
inline constexpr std::string_view protocolSchema = "tolvane/v1";

// The failure inside an envelope (kind "internal" for failures the app reports itself).
struct CLIError {
    std::optional<std::string> kind;
    std::optional<std::string> code;
    std::optional<std::string> message;
    std::optional<std::string> hint;
    std::optional<JSONValue> details;
};
TOLVANE_RECORD(CLIError, kind, code, message, hint, details)
TOLVANE_RECORD_EXTERN(CLIError)

struct CLIWarning {
    std::optional<std::string> code;
    std::optional<std::string> message;
    std::optional<std::string> hint;
};
TOLVANE_RECORD(CLIWarning, code, message, hint)
TOLVANE_RECORD_EXTERN(CLIWarning)

// The short error of a host's status frame and of a status-stream event.
struct BriefError {
    std::optional<std::string> code;
    std::optional<std::string> message;
    std::optional<std::string> hint;
};
TOLVANE_RECORD(BriefError, code, message, hint)
TOLVANE_RECORD_EXTERN(BriefError)

// The reply of every backend command.
struct Envelope {
    std::optional<std::string> schema;
    std::optional<bool> ok;
    std::optional<std::string> command;
    std::optional<std::string> host;
    std::optional<JSONValue> data;
    std::optional<CLIError> error;
    std::optional<std::vector<CLIWarning>> warnings;
};
TOLVANE_RECORD(Envelope, schema, ok, command, host, data, error, warnings)
TOLVANE_RECORD_EXTERN(Envelope)

// The data of `version`.
struct VersionInfo {
    std::optional<std::string> version;
    std::optional<std::string> schema;
    std::optional<std::string> python;
    std::optional<std::string> platform;
};
TOLVANE_RECORD(VersionInfo, version, schema, python, platform)
TOLVANE_RECORD_EXTERN(VersionInfo)

namespace Schema {
// True when the dotted `tested` version is at least `required`; unreadable parts count as 0.
bool version(std::string_view tested, std::string_view required);
}  // namespace Schema

}  // namespace tolvane
