#pragma once
// A terminal driven through Stream<TerminalStreamHandler>: bytes in, the
// screen, the cursor and the replies out.

#include <string>
#include <string_view>
#include <vector>

#include "TerminalFixture.h"
#include "terminal/parser/Stream.h"

namespace quorrel::testing {

struct Vt {
    Term term;
    Stream<TerminalStreamHandler> stream;
    std::string replies;
    std::vector<std::string> events;  // callbacks, in order

    Vt(std::uint16_t cols, std::uint16_t rows) : term(cols, rows), stream(&term.alloc) {
        TerminalStreamHandler& h = stream.handler;
        h.terminal = &term.t;
        h.ctx = this;
        h.write = [](void* ctx, std::span<const std::uint8_t> b) {
            // Every reply carries a NUL after its counted bytes.
            EXPECT_EQ(b.data()[b.size()], 0) << "reply without its NUL";
            static_cast<Vt*>(ctx)->replies.append(reinterpret_cast<const char*>(b.data()), b.size());
        };
    }

    Terminal& t() { return term.t; }
    Cursor& cur() { return term.cur(); }
    void feed(std::string_view bytes) {
        stream.nextSlice({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    std::string take() { return std::exchange(replies, {}); }
    std::pair<int, int> pos() { return {cur().x, cur().y}; }
    std::string row(std::uint32_t y) { return term.text(y); }
    void event(std::string e) { events.push_back(std::move(e)); }
};

// The Vt that owns a callback's context.
inline Vt& vtOf(void* ctx) { return *static_cast<Vt*>(ctx); }

}  // namespace quorrel::testing
