#pragma once
// State of the kitty drag-and-drop protocol, owned by the terminal once the
// protocol is first used. The protocol's handler fills it; the terminal frees
// it and a full reset zeroes its trailing record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorrel {

struct KittyDragDropState {
    struct Drop {
        std::vector<std::string> mime_types;
        std::string data;
    };
    struct Item {
        std::string mime;
        std::string data;
    };
    struct Record {
        std::uint32_t values[6] = {0, 0, 0, 0, 0, 0};
        bool flag = false;
    };

    std::optional<Drop> current_drop;
    std::vector<Item> drop_items;
    std::vector<std::string> offered_mime_types;
    std::string saved_chunk;
    Record current_drop_record;

    void deinit() noexcept {
        current_drop.reset();
        drop_items.clear();
    }
};

}  // namespace quorrel
