#pragma once
// Command-palette entries of the configuration and the records the host
// receives for them.

#include <memory_resource>
#include <string_view>
#include <vector>

#include "config/Values.h"
#include "input/Binding.h"

namespace quorrel::config {

// The exported record: four NUL-terminated texts.
struct CommandRecord {
    const char* actionKey = nullptr;
    const char* action = nullptr;
    const char* title = nullptr;
    const char* description = nullptr;
};

struct CommandPaletteEntry {
    input::BindingAction action;
    std::string_view title;        // NUL-terminated
    std::string_view description;  // NUL-terminated, may be empty

    // Sets one field ("title", "action" or "description") from its text.
    static Result parse(Mr mr, CommandPaletteEntry& entry, std::string_view field, OptText text);
    // The entry's exported record; texts are allocated in `mr`.
    CommandRecord toC(Mr mr) const;
};

struct RepeatableCommandPaletteEntry {
    std::pmr::vector<CommandPaletteEntry> entries;
    std::pmr::vector<CommandRecord> records;  // records[i] belongs to entries[i]
    explicit RepeatableCommandPaletteEntry(Mr mr) : entries(mr), records(mr) {}
    static Result parse(RepeatableCommandPaletteEntry& v, Mr mr, OptText text);
};

namespace CommandPalette {
// Replaces both lists by the built-in entries.
Result defaultEntries(RepeatableCommandPaletteEntry& v, Mr mr);
}  // namespace CommandPalette

}  // namespace quorrel::config
