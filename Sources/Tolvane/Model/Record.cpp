/*
 * Walks a record's field table in declared order and applies one of four per-type operations to
 * each member, reached as a byte offset from an untyped record pointer. The templates in Record.h
 * supply the table and the pointer, which must belong to the same record type because nothing here
 * can check it.
 */
#include "Tolvane/Model/Record.h"

namespace tolvane::record_detail {

namespace {

void* memberAt(void* record, const FieldEntry& field) { return static_cast<char*>(record) + field.offset; }
const void* memberAt(const void* record, const FieldEntry& field) {
    return static_cast<const char*>(record) + field.offset;
}

}  // namespace

bool readRecordFields(const RecordTable& table, void* record, const nlohmann::json& object) {
    for (size_t i = 0; i < table.count; ++i) {
        const FieldEntry& field = table.fields[i];
        const auto it = object.find(field.key);
        const nlohmann::json* value = it == object.end() ? nullptr : &*it;
        // A failed read leaves the member as decodeRecord initialised it; the loop stops early
        // only when the table makes required members binding.
        if (!field.ops->read(memberAt(record, field), value) && table.requiredFailsRecord) return false;
    }
    return true;
}

std::expected<nlohmann::json, std::string> writeRecordFields(const RecordTable& table, const void* record) {
    auto out = nlohmann::json::object();
    std::string error;
    for (size_t i = 0; i < table.count; ++i) {
        const FieldEntry& field = table.fields[i];
        if (!field.ops->write(memberAt(record, field), field.key, out, error)) return std::unexpected(error);
    }
    return out;
}

bool recordFieldsEqual(const RecordTable& table, const void* a, const void* b) {
    for (size_t i = 0; i < table.count; ++i) {
        const FieldEntry& field = table.fields[i];
        if (!field.ops->equals(memberAt(a, field), memberAt(b, field))) return false;
    }
    return true;
}

size_t hashRecordFields(const RecordTable& table, const void* record) {
    size_t seed = 0;
    for (size_t i = 0; i < table.count; ++i) {
        const FieldEntry& field = table.fields[i];
        // Chained through mix, so field order affects the result, and a table without fields
        // hashes to 0.
        seed = mix(seed, field.ops->hash(memberAt(record, field)));
    }
    return seed;
}

}  // namespace tolvane::record_detail
