#pragma once
// A hash map kept in parts chosen by the key's hash, each part growing and
// rehashing on its own: no insertion rehashes more than one part. An image
// placed at the cursor again and again keeps a placement for each, and a
// table of a million rehashed whole is a long action under the terminal mutex.
// Its buckets are numbered across the parts, for a reader that copies the
// table a band of buckets at a time.

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace quorrel::kitty {

template <class Key, class Value, class Hash>
class PartedMap {
    using Part = std::unordered_map<Key, Value, Hash>;
    static constexpr std::size_t kParts = 64;
    using Parts = std::array<Part, kParts>;

public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = typename Part::value_type;
    using size_type = std::size_t;
    using const_local_iterator = typename Part::const_local_iterator;

    template <bool Const>
    class Iterator {
        using PartsRef = std::conditional_t<Const, const Parts, Parts>;
        using Inner = std::conditional_t<Const, typename Part::const_iterator, typename Part::iterator>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PartedMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iterator() = default;
        Iterator(PartsRef* parts, std::size_t part, Inner at) : parts_(parts), part_(part), at_(at) { settle(); }
        // An iterator converts to its const kind.
        operator Iterator<true>() const { return {parts_, part_, at_}; }

        reference operator*() const { return *at_; }
        pointer operator->() const { return &*at_; }
        Iterator& operator++() {
            ++at_;
            settle();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.part_ == b.part_ && a.at_ == b.at_; }

    private:
        template <class, class, class>
        friend class PartedMap;
        // Past a part's end to the next part's first entry; the last part's end is the end.
        void settle() {
            while (part_ + 1 < kParts && at_ == (*parts_)[part_].end()) at_ = (*parts_)[++part_].begin();
        }
        PartsRef* parts_ = nullptr;
        std::size_t part_ = 0;
        Inner at_{};
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    PartedMap() { countBuckets(); }
    PartedMap(const PartedMap& o) : parts_(o.parts_), size_(o.size_) { countBuckets(); }
    PartedMap(PartedMap&& o) noexcept : parts_(std::move(o.parts_)), size_(std::exchange(o.size_, 0)) {
        countBuckets();
        o.clear();
        o.countBuckets();
    }
    PartedMap& operator=(const PartedMap& o) {
        if (this != &o) *this = PartedMap(o);
        return *this;
    }
    PartedMap& operator=(PartedMap&& o) noexcept {
        if (this == &o) return *this;
        parts_ = std::move(o.parts_);
        size_ = std::exchange(o.size_, 0);
        countBuckets();
        o.clear();
        o.countBuckets();
        return *this;
    }
    ~PartedMap() = default;

    iterator begin() noexcept { return {&parts_, 0, parts_[0].begin()}; }
    iterator end() noexcept { return {&parts_, kParts - 1, parts_[kParts - 1].end()}; }
    const_iterator begin() const noexcept { return {&parts_, 0, parts_[0].begin()}; }
    const_iterator end() const noexcept { return {&parts_, kParts - 1, parts_[kParts - 1].end()}; }

    size_type size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    // The parts' buckets, for a walk a share at a time: an entry stays in its part whatever is
    // added or erased, and in its bucket until its part grows its bucket count.
    static constexpr std::size_t partCount = kParts;
    size_type partBucketCount(std::size_t p) const noexcept { return parts_[p].bucket_count(); }
    const_local_iterator partBegin(std::size_t p, size_type bucket) const { return parts_[p].begin(bucket); }
    const_local_iterator partEnd(std::size_t p, size_type bucket) const { return parts_[p].end(bucket); }

    iterator find(const Key& k) {
        const std::size_t p = partOf(k);
        const auto at = parts_[p].find(k);
        return at == parts_[p].end() ? end() : iterator{&parts_, p, at};
    }
    const_iterator find(const Key& k) const {
        const std::size_t p = partOf(k);
        const auto at = parts_[p].find(k);
        return at == parts_[p].end() ? end() : const_iterator{&parts_, p, at};
    }
    bool contains(const Key& k) const { return parts_[partOf(k)].contains(k); }
    const Value& at(const Key& k) const { return parts_[partOf(k)].at(k); }
    Value& at(const Key& k) { return parts_[partOf(k)].at(k); }

    template <class... Args>
    std::pair<iterator, bool> emplace(const Key& k, Args&&... args) {
        const std::size_t p = partOf(k);
        Part& part = parts_[p];
        const std::size_t buckets = part.bucket_count();
        const auto [at, added] = part.try_emplace(k, std::forward<Args>(args)...);
        if (added) ++size_;
        if (part.bucket_count() != buckets) countBuckets();
        return {iterator{&parts_, p, at}, added};
    }
    Value& operator[](const Key& k) { return emplace(k).first->second; }

    iterator erase(iterator it) {
        Part& part = parts_[it.part_];
        --size_;
        return {&parts_, it.part_, part.erase(it.at_)};
    }
    void clear() noexcept {
        for (Part& part : parts_) part.clear();
        size_ = 0;
    }

    // Buckets numbered across the parts: a part's rehash changes their count.
    size_type bucket_count() const noexcept { return firstBucket_[kParts]; }
    const_local_iterator begin(size_type n) const {
        const std::size_t p = partOfBucket(n);
        return parts_[p].begin(n - firstBucket_[p]);
    }
    const_local_iterator end(size_type n) const {
        const std::size_t p = partOfBucket(n);
        return parts_[p].end(n - firstBucket_[p]);
    }

private:
    static std::size_t partOf(const Key& k) noexcept {
        // The top bits: a part's buckets take the hash modulo their count.
        return std::size_t(Hash{}(k) >> (8 * sizeof(std::size_t) - 6)) % kParts;
    }
    std::size_t partOfBucket(size_type n) const noexcept {
        const auto after = std::upper_bound(firstBucket_.begin(), firstBucket_.end(), n);
        return std::size_t(after - firstBucket_.begin()) - 1;
    }
    void countBuckets() noexcept {
        firstBucket_[0] = 0;
        for (std::size_t p = 0; p < kParts; ++p) firstBucket_[p + 1] = firstBucket_[p] + parts_[p].bucket_count();
    }

    Parts parts_;
    std::size_t size_ = 0;
    std::array<std::size_t, kParts + 1> firstBucket_{};
};

}  // namespace quorrel::kitty
