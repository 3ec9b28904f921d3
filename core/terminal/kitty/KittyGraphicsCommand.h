#pragma once
// Kitty graphics commands: the byte-wise reader of an APC "G" string's
// control data and payload, the per-action records and the reply encoder.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/parser/Simd.h"

namespace quorrel::kitty {

enum class CommandError { OutOfMemory, InvalidCharacter, Overflow, InvalidFormat, InvalidData };
std::string_view errorName(CommandError e) noexcept;

// The values of one command's control data, one slot per key letter.
struct KittyGraphicsControl {
    std::uint64_t present = 0;
    std::array<std::uint32_t, 52> values{};

    static int keyIndex(std::uint8_t key) noexcept;  // -1 for a non-letter
    bool has(char key) const noexcept;
    std::uint32_t get(char key) const noexcept;  // 0 when absent
    std::int32_t getSigned(char key) const noexcept;
};

enum class KittyGraphicsAction : std::uint8_t {
    query,
    transmit,
    transmit_and_display,
    display,
    delete_,
    transmit_animation_frame,
    control_animation,
    compose_animation,
};

enum class ImageFormat : std::uint8_t { rgb, rgba, png, gray, gray_alpha };
enum class Medium : std::uint8_t { direct, file, temporary_file, shared_memory };

struct KittyGraphicsTransmission {
    std::uint32_t width = 0, height = 0, size = 0, offset = 0;
    std::uint32_t image_id = 0, image_number = 0, placement_id = 0, n = 0;
    ImageFormat format = ImageFormat::rgba;
    bool format_unsupported = false;
    Medium medium = Medium::direct;
    bool compression = false;  // zlib
    bool more_chunks = false;

    static std::expected<KittyGraphicsTransmission, CommandError> parse(const KittyGraphicsControl& c) noexcept;
};

struct KittyGraphicsDisplay {
    std::uint32_t image_id = 0, image_number = 0, placement_id = 0;
    std::uint32_t x = 0, y = 0, width = 0, height = 0, x_offset = 0, y_offset = 0;
    std::uint32_t columns = 0, rows = 0, parent_id = 0, parent_placement_id = 0;
    std::int32_t horizontal_offset = 0, vertical_offset = 0, z = 0;
    bool cursor_stays = false;
    bool virtual_ = false;

    static KittyGraphicsDisplay parse(const KittyGraphicsControl& c) noexcept;
};

enum class DeleteSelector : std::uint8_t { all, id, newest, cursor, frames, cell, cell_z, range, column, row, z };

struct KittyGraphicsDelete {
    std::uint32_t image_id = 0, image_number = 0, placement_id = 0;
    DeleteSelector selector = DeleteSelector::all;
    bool delete_data = false;
    std::uint32_t x = 0, y = 0, frame = 0;  // keys x, y, r as the selector reads them
    std::int32_t z = 0;

    static std::expected<KittyGraphicsDelete, CommandError> parse(const KittyGraphicsControl& c) noexcept;
};

struct KittyGraphicsFrame {
    std::uint32_t x = 0, y = 0, base_frame = 0, frame = 0;
    std::int32_t gap = 0;
    std::uint32_t background = 0;
    bool replace = false;
};

struct KittyGraphicsAnimation {
    std::uint32_t image_id = 0, image_number = 0, placement_id = 0, frame = 0;
    std::int32_t gap = 0;
    std::uint32_t current_frame = 0, loops = 0;
    std::uint8_t state = 0;
};

struct KittyGraphicsCompose {
    std::uint32_t image_id = 0, image_number = 0, placement_id = 0;
    std::uint32_t destination_frame = 0, source_frame = 0, x = 0, y = 0, width = 0, height = 0;
    std::uint32_t source_x = 0, source_y = 0;
    bool replace = false;
};

// A parsed command; only the records of its action are meaningful.
struct KittyGraphicsCommand {
    std::vector<std::uint8_t> data;
    KittyGraphicsTransmission transmission;
    KittyGraphicsDisplay display;
    KittyGraphicsDelete delete_;
    KittyGraphicsFrame frame;
    KittyGraphicsAnimation animation;
    KittyGraphicsCompose compose;
    KittyGraphicsAction action = KittyGraphicsAction::transmit;
    std::uint8_t quiet = 0;
};

class KittyGraphicsCommandReader {
public:
    static constexpr std::uint64_t kDefaultMaxPayload = 68'157'440;
    explicit KittyGraphicsCommandReader(std::uint64_t maxPayload = kDefaultMaxPayload) : max_payload_(maxPayload) {}

    // One byte of the string after "G".
    std::expected<void, CommandError> feed(std::uint8_t byte) noexcept;
    // A run of bytes; payload runs are appended in bulk.
    std::expected<void, CommandError> feedSlice(std::span<const std::uint8_t> bytes) noexcept;
    // The command, at the end of the string. The reader is spent afterwards.
    std::expected<KittyGraphicsCommand, CommandError> finish() noexcept;

    const KittyGraphicsControl& control() const noexcept { return control_; }

private:
    enum class State : std::uint8_t { key, skip_key, value, skip_value, payload };
    std::expected<void, CommandError> finishValue(State next) noexcept;
    void clearBuffer() noexcept { len_ = 0; }

    KittyGraphicsControl control_;
    // The payload decoded as it comes, so that its end is no long step.
    std::vector<std::uint8_t> payload_;
    std::uint64_t payload_text_ = 0;  // base64 bytes taken
    simd::Base64Stream decoder_;
    std::uint64_t max_payload_;
    std::array<std::uint8_t, 11> buffer_{};
    std::uint8_t len_ = 0;
    std::uint8_t key_ = 0;
    State state_ = State::key;
};

struct KittyGraphicsResponse {
    std::string_view message;
    std::uint32_t image_id = 0, image_number = 0, placement_id = 0, frame = 0;

    // Writes the reply into `out`; returns its length, 0 when the reply has
    // no ids (nothing to send), or an error when it does not fit.
    std::expected<std::size_t, CommandError> encode(std::span<char> out) const noexcept;
};

// Parses a decimal integer as the control data does: optional sign, "_"
// between digits, "-0" accepted for unsigned keys.
std::expected<std::int64_t, CommandError> parseKittyInt(std::string_view text, bool isSigned) noexcept;

}  // namespace quorrel::kitty
