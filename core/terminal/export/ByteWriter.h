#pragma once
// The byte sink of every export: bytes are collected in a buffer while they
// fit and handed to `drain` otherwise. A sink that cannot take more bytes
// fails with `WriteFailed`, which ends the export at once.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <new>
#include <span>
#include <string>
#include <string_view>

namespace quorrel {

enum class WriteError : std::uint8_t { WriteFailed };

constexpr std::string_view errorName(WriteError) noexcept { return "WriteFailed"; }

class ByteWriter {
public:
    virtual ~ByteWriter() = default;

    std::expected<void, WriteError> write(std::string_view bytes) noexcept {
        if (bytes.size() <= buffer_.size() - used_) {
            bytes.copy(buffer_.data() + used_, bytes.size());
            used_ += bytes.size();
            return {};
        }
        if (auto r = flush(); !r) return r;
        if (bytes.size() <= buffer_.size()) {
            bytes.copy(buffer_.data(), bytes.size());
            used_ = bytes.size();
            return {};
        }
        return drain(bytes);
    }
    std::expected<void, WriteError> writeByte(char c) noexcept { return write(std::string_view(&c, 1)); }

    // Hands every buffered byte to `drain`.
    std::expected<void, WriteError> flush() noexcept {
        if (used_ == 0) return {};
        const std::size_t n = used_;
        used_ = 0;
        return drain(std::string_view(buffer_.data(), n));
    }

protected:
    explicit ByteWriter(std::span<char> buffer) noexcept : buffer_(buffer) {}
    // Takes bytes that did not fit in the buffer.
    virtual std::expected<void, WriteError> drain(std::string_view bytes) noexcept = 0;

private:
    std::span<char> buffer_;
    std::size_t used_ = 0;
};

// Appends to a string; fails when the string cannot grow.
class StringWriter final : public ByteWriter {
public:
    explicit StringWriter(std::string& out) noexcept : ByteWriter(buf_), out_(out) {}
    ~StringWriter() override { (void)flush(); }

private:
    std::expected<void, WriteError> drain(std::string_view bytes) noexcept override {
        try {
            out_.append(bytes);
        } catch (const std::bad_alloc&) {
            return std::unexpected(WriteError::WriteFailed);
        }
        return {};
    }
    char buf_[1024];
    std::string& out_;
};

// Counts the bytes and keeps none of them.
class CountingWriter final : public ByteWriter {
public:
    CountingWriter() noexcept : ByteWriter(std::span<char>{}) {}
    std::uint64_t count = 0;

private:
    std::expected<void, WriteError> drain(std::string_view bytes) noexcept override {
        count += bytes.size();
        return {};
    }
};

// A fixed buffer: fails once a write does not fit.
class FixedWriter final : public ByteWriter {
public:
    explicit FixedWriter(std::span<char> storage) noexcept : ByteWriter(std::span<char>{}), storage_(storage) {}
    std::string_view written() const noexcept { return {storage_.data(), len_}; }

private:
    std::expected<void, WriteError> drain(std::string_view bytes) noexcept override {
        if (bytes.size() > storage_.size() - len_) return std::unexpected(WriteError::WriteFailed);
        bytes.copy(storage_.data() + len_, bytes.size());
        len_ += bytes.size();
        return {};
    }
    std::span<char> storage_;
    std::size_t len_ = 0;
};

// Forwards every write to the real sink and counts the bytes, so that a pin map can give each
// byte a coordinate.
class TeeCounter final : public ByteWriter {
public:
    explicit TeeCounter(ByteWriter& target) noexcept : ByteWriter(std::span<char>{}), target_(target) {}
    std::uint64_t count = 0;

private:
    std::expected<void, WriteError> drain(std::string_view bytes) noexcept override {
        count += bytes.size();
        return target_.write(bytes);
    }
    ByteWriter& target_;
};

}  // namespace quorrel
