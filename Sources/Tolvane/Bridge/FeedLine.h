#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/HostStatus.h"

namespace tolvane {

// One line of the status stream, classified.
struct FeedLine {
    // A full frame of one host.
    struct Host {
        std::string id;
        HostStatus status;
        std::optional<double> ts;
        bool operator==(const Host&) const = default;
    };
    // The host is alive and its frame has not changed.
    struct Beat {
        std::string id;
        std::optional<double> ts;
        bool operator==(const Beat&) const = default;
    };
    // Reading the host failed.
    struct HostError {
        std::string id;
        BriefError error;
        std::optional<double> ts;
        bool operator==(const HostError&) const = default;
    };
    // The envelope that ends the stream.
    struct Final {
        Envelope envelope;
        bool operator==(const Final&) const = default;
    };
    // The line is unusable.
    struct Invalid {
        std::string reason;
        bool operator==(const Invalid&) const = default;
    };

    enum class Kind { host, beat, hostError, final, invalid };

    std::variant<Host, Beat, HostError, Final, Invalid> value;

    Kind kind() const { return static_cast<Kind>(value.index()); }
    const Host* host() const { return std::get_if<Host>(&value); }
    const Beat* beat() const { return std::get_if<Beat>(&value); }
    const HostError* hostError() const { return std::get_if<HostError>(&value); }
    const Final* final() const { return std::get_if<Final>(&value); }
    const Invalid* invalid() const { return std::get_if<Invalid>(&value); }

    bool operator==(const FeedLine&) const = default;
};

// What identifies a frame's content. The hash is only a quick reject: two frames are the
// same only when their canonical bytes (members sorted, numbers in one form) are equal, so a
// hash collision can never turn a changed frame into a beat.
struct FrameHash {
    std::int64_t value = 0;
    std::string canonical;
    bool operator==(const FrameHash&) const = default;
};

struct ParsedLine {
    FeedLine line;
    std::optional<FrameHash> hash;  // only for a host frame
};

struct FeedParser {
    // Classifies one line (without its newline). Never fails: every problem is `invalid`.
    static ParsedLine parse(std::string_view line);
};

// The last frame seen per host, so a repeated frame can travel as a light beat.
struct FrameDiff {
    std::map<std::string, FrameHash, std::less<>> last;

    // False when `hash` equals the host's last frame; otherwise remembers it and says true.
    bool isNew(const std::string& id, const FrameHash& hash);
    void forget(const std::string& id);
};

}  // namespace tolvane
