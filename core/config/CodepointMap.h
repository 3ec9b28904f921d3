#pragma once
// Codepoint ranges mapped to a font family. The configuration only ever fills
// in the descriptor's family (NUL-terminated, owned by whoever filled the map).

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "font/FontDescriptor.h"

namespace quorrel::font {

class CodepointMap {
public:
    struct Entry {
        std::uint32_t first;  // inclusive, 21 bits
        std::uint32_t last;   // inclusive, 21 bits
        FontDescriptor descriptor;
    };

    explicit CodepointMap(std::pmr::memory_resource* mr = std::pmr::get_default_resource()) : entries_(mr) {}

    // Grows geometrically: in an arena every outgrown buffer stays allocated.
    void ensureCapacity(std::size_t count) {
        if (count > entries_.capacity()) entries_.reserve(std::max(count, entries_.capacity() * 2));
    }
    void append(Entry e) { entries_.push_back(std::move(e)); }
    void clear() { entries_.clear(); }
    const std::pmr::vector<Entry>& entries() const { return entries_; }

private:
    std::pmr::vector<Entry> entries_;
};

}  // namespace quorrel::font
