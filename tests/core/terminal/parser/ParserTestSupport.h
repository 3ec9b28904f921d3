/*
 * Gives the parser tests a common way to feed input and to look at results as text. A test passes
 * bytes through bytesOf into a RecordingStream, whose handler appends one string for each action
 * in order of arrival, and then compares the event list. LogCapture stands beside this and
 * redirects the process-wide log while it lives, so it must be created before the input is fed.
 * The small formatting helpers are shared with the tests that drive the parser directly, and
 * changing their output changes the expected strings there.
 */
#pragma once
// Shared helpers of the parser tests: a handler that records every action as
// text, and a capture of the log lines written meanwhile.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "os/Log.h"
#include "terminal/parser/Stream.h"

namespace quorrel::testing {

// A view without a copy, so the text behind s must outlive the use of the span.
inline std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Standard-error log lines, captured into a memory file while alive.
class LogCapture {
public:
    LogCapture() {
        // An anonymous file in memory: nothing to name or remove on disk, and no reader is needed
        // while the log writes.
        fd_ = ::memfd_create("log-capture", 0);
        log::testing::setDestinations(log::destStderr);
        log::testing::setStderrFd(fd_);
        // Messages written once per process would otherwise be missing if an earlier test had
        // already caused them.
        log::testing::resetOnceKeys();
    }
    ~LogCapture() {
        // The log is moved off fd_ before fd_ is closed, so later lines do not go to a closed or
        // reused descriptor. The settings return to fixed values, not to those found at
        // construction, so captures should not overlap.
        log::testing::setStderrFd(2);
        log::testing::setDestinations(0);
        ::close(fd_);
    }
    std::vector<std::string> lines() const {
        std::string all;
        char buf[4096];
        ssize_t n;
        off_t off = 0;
        // pread takes its own offset and leaves the file position alone, so reading midway does
        // not disturb where the next log line is written. The loop ends at 0 (end of file) or on
        // an error.
        while ((n = ::pread(fd_, buf, sizeof buf, off)) > 0) {
            all.append(buf, std::size_t(n));
            off += n;
        }
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == '\n') {
                // The newline is left out, and text after the last newline is not returned.
                out.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        return out;
    }

private:
    int fd_;
};

// The width is a minimum, with zeros in front: hex(7) gives "07" and hex(15, 1) gives "f", while
// larger values are printed in full.
inline std::string hex(unsigned v, int width = 2) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*x", width, v);
    return buf;
}

// At least four digits, so "m" gives U+006D, and larger code points get as many as they need.
inline std::string cpText(std::uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", cp);
    return buf;
}

template <class... T>
std::string cat(const T&... parts) {
    // A stream prints byte-sized values as characters, so callers convert with char() for a letter
    // and with int() or hex() for a number.
    std::ostringstream os;
    (os << ... << parts);
    return os.str();
}

// Gives "1,2,3", or an empty string without parameters.
inline std::string joinParams(std::span<const std::uint16_t> params) {
    std::string s;
    for (std::size_t i = 0; i < params.size(); ++i) s += (i ? "," : "") + std::to_string(params[i]);
    return s;
}

inline std::string bytesText(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

// Records actions as short texts. print and print_slice both become one
// "U+XXXX" entry per code point, so the fast and the byte-at-a-time paths
// compare equal; slices are counted apart.
struct RecordingHandler {
    // Lets kitty_drag_drop actions through to this handler; a handler without this member does not
    // receive them.
    static constexpr bool acceptsKittyDragDrop = true;

    std::vector<std::string> events;
    std::size_t slices = 0;

    void vtExecute(std::uint8_t b) { events.push_back(cat("exec ", hex(b))); }
    void vtEscDispatch(const EscCommand& c) {
        events.push_back(cat("esc ", bytesText(c.intermediates), char(c.final)));
    }
    // For example "csi ?[1000]0 h": intermediates, parameters, separator bits, final byte.
    void vtCsiDispatch(const CsiCommand& c) {
        events.push_back(cat("csi ", bytesText(c.intermediates), "[", joinParams(c.params), "]", hex(c.separators, 1),
                             " ", char(c.final)));
    }

    void vt(const StreamAction& a) {
        using T = StreamActionTag;
        switch (a.tag) {
        case T::print: events.push_back(cpText(a.codepoint)); break;
        case T::print_slice:
            ++slices;
            // One entry for each code point, not for each slice, because where slices are cut
            // depends on how the input was fed.
            for (std::uint32_t cp : a.codepoints) events.push_back(cpText(cp));
            break;
        case T::window_title:
        case T::report_pwd: events.push_back(cat(tagName(a.tag), " ", a.text)); break;
        case T::clipboard_contents:
            events.push_back(
                cat("clipboard ", char(a.clipboard.kind), " ", a.clipboard.data, " ", int(a.clipboard.terminator)));
            break;
        case T::mouse_shape: events.push_back(cat("mouse_shape ", int(a.mouseShape))); break;
        case T::start_hyperlink:
            // "-" stands for a link without an id.
            events.push_back(cat("start_hyperlink ", a.hyperlink.id.value_or("-"), " ", a.hyperlink.uri));
            break;
        case T::color_operation:
            // Only the number of operations is recorded; tests of their contents read the command
            // itself.
            events.push_back(cat("color_operation ", int(a.colorOperations.source), " ops=",
                                 a.colorOperations.operations->size(), " term=", int(a.colorOperations.terminator)));
            break;
        case T::kitty_clipboard:
        case T::kitty_drag_drop:
            // A missing payload prints "-" and an empty one prints nothing, so "5522;a" gives
            // "kitty_clipboard a - 1" and "5522;a;" gives "kitty_clipboard a  1" with two spaces.
            events.push_back(cat(tagName(a.tag), " ", a.kittyFramed.metadata, " ", a.kittyFramed.payload.value_or("-"),
                                 " ", int(a.kittyFramed.terminator)));
            break;
        case T::dcs_hook:
            events.push_back(cat("dcs_hook ", bytesText(a.dcsHook.intermediates), "[", joinParams(a.dcsHook.params),
                                 "]", char(a.dcsHook.final)));
            break;
        case T::dcs_put:
        case T::apc_put: events.push_back(cat(tagName(a.tag), " ", hex(a.byte))); break;
        // The flag separates a string that was properly ended from one that was broken off.
        case T::apc_end: events.push_back(cat("apc_end ", a.flag ? "st" : "cancel")); break;
        // Actions without a case of their own leave just their name, as end_hyperlink does; a test
        // that needs their fields needs a case here.
        default: events.push_back(std::string(tagName(a.tag))); break;
        }
    }
};

using RecordingStream = Stream<RecordingHandler>;

}  // namespace quorrel::testing
