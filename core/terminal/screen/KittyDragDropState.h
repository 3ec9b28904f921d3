#pragma once
// State of the kitty drag-and-drop protocol, owned by the terminal once the
// program first sends data. It collects the program's data ("a") and MIME
// lists ("m"), keeps the header of a chunked command, and holds what the
// embedder offers for a drop (offered types, items, the pending flag).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

struct KittyDragDropState {
    static constexpr std::size_t maxBytes = 1'048'576;

    struct Item {
        std::string mime;
        std::string data;
    };
    // The keys of the first chunk of a chunked command, used by every later
    // chunk until one with m=0.
    struct Header {
        std::uint32_t i = 0, o = 0;
        std::int32_t x = 0, y = 0, X = 0, Y = 0;
        char type = 0;
        bool type_present = false;
        std::uint32_t m = 0;
        bool continuation = false;
    };

    std::string client_data;
    std::string client_mime_list;  // NUL-separated once complete
    std::vector<std::string> offered_mime_types;
    std::vector<Item> drop_items;
    std::uint32_t request_number = 0;
    bool drop_pending = false;
    std::uint8_t operation = 0;  // of the last MIME list: 0, 1 or 2
    bool mime_list_started = false;
    bool mime_in_progress = false;
    Header saved;

    // Releases the offered types and the drop items.
    void deinit() noexcept {
        offered_mime_types.clear();
        drop_items.clear();
    }
    // Appends a MIME list chunk; event 1 once the list is complete. Throws
    // bad_alloc.
    std::optional<std::uint8_t> addMimeList(std::uint32_t operationClass, bool more, std::string_view payload);
    // Appends a data chunk; event 0 once the data is complete. Throws bad_alloc.
    std::optional<std::uint8_t> addData(std::string_view payload, bool continuation, bool more);
};

}  // namespace quorrel
