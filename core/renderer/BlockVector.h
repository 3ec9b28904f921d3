#pragma once
// A sequence kept in blocks of a fixed size: growing it adds a block and
// never moves what it holds. The renderer copies a stream's placements into
// one under the terminal mutex, a band at a time, while the stream places
// more: a vector outgrowing its room there copied a million of them in one
// step of the hold.

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorrel {

template <class T, std::size_t BlockSize = 2048>
class BlockVector {
    using Block = std::vector<T>;

public:
    using value_type = T;
    using size_type = std::size_t;

    template <bool Const>
    class Iterator {
        using Owner = std::conditional_t<Const, const BlockVector, BlockVector>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const T&, T&>;
        using pointer = std::conditional_t<Const, const T*, T*>;

        Iterator() = default;
        Iterator(Owner* owner, std::size_t at) : owner_(owner), at_(at) {}
        operator Iterator<true>() const { return {owner_, at_}; }

        reference operator*() const { return (*owner_)[at_]; }
        pointer operator->() const { return &(*owner_)[at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++at_;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

    private:
        Owner* owner_ = nullptr;
        std::size_t at_ = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    size_type size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    T& operator[](size_type i) noexcept { return blocks_[i / BlockSize][i % BlockSize]; }
    const T& operator[](size_type i) const noexcept { return blocks_[i / BlockSize][i % BlockSize]; }
    T& back() noexcept { return (*this)[size_ - 1]; }
    const T& back() const noexcept { return (*this)[size_ - 1]; }

    iterator begin() noexcept { return {this, 0}; }
    iterator end() noexcept { return {this, size_}; }
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size_}; }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (size_ / BlockSize == blocks_.size()) {
            Block block;
            block.reserve(BlockSize);
            blocks_.push_back(std::move(block));
        }
        T& added = blocks_[size_ / BlockSize].emplace_back(std::forward<Args>(args)...);
        ++size_;
        return added;
    }
    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    // Room for the blocks of `n` values: their blocks themselves come as they fill.
    void reserve(size_type n) { blocks_.reserve((n + BlockSize - 1) / BlockSize); }
    // The blocks stay for the values that come next: a copy started over under the mutex
    // frees nothing there.
    void clear() noexcept {
        for (Block& block : blocks_) block.clear();
        size_ = 0;
    }

private:
    std::vector<Block> blocks_;
    size_type size_ = 0;
};

}  // namespace quorrel
