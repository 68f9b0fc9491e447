#pragma once
// The framework's array of non-owning pointers: children of a container, listeners, timers.
// Its growth is part of its contract (an empty array takes 11 slots, then doubles), so it keeps
// its own storage rather than std::vector's growth policy.

#include <algorithm>
#include <cstring>
#include <memory>

namespace Vellum {

template <typename T> class CPtrArray final {
public:
    static constexpr int kInitialCapacity = 11;

    CPtrArray() = default;
    explicit CPtrArray(int preallocate) { Reserve(preallocate); }
    CPtrArray(const CPtrArray& other) { *this = other; }
    CPtrArray& operator=(const CPtrArray& other) {
        if (this == &other)
            return *this;
        Empty();
        Reserve(other.count);
        std::copy(other.items.get(), other.items.get() + other.count, items.get());
        count = other.count;
        return *this;
    }
    CPtrArray(CPtrArray&& other) noexcept { *this = std::move(other); }
    CPtrArray& operator=(CPtrArray&& other) noexcept {
        items = std::move(other.items);
        count = other.count;
        capacity = other.capacity;
        other.count = other.capacity = 0;
        return *this;
    }

    int GetSize() const { return count; }
    int GetCapacity() const { return capacity; }
    bool IsEmpty() const { return count == 0; }
    T** GetData() const { return items.get(); }

    // Null when the index is out of range, so callers walking by index need no extra check.
    T* GetAt(int index) const { return index >= 0 && index < count ? items[index] : nullptr; }
    T* operator[](int index) const { return GetAt(index); }

    void Empty() {
        items.reset();
        count = capacity = 0;
    }

    void Reserve(int slots) {
        if (slots > capacity)
            Reallocate(slots);
    }

    bool Add(T* item) { return InsertAt(count, item); }

    // The index may equal the size (append); later items move up by one.
    bool InsertAt(int index, T* item) {
        if (index < 0 || index > count)
            return false;
        if (count == capacity)
            Reallocate(capacity == 0 ? kInitialCapacity : capacity * 2);
        std::memmove(items.get() + index + 1, items.get() + index, (count - index) * sizeof(T*));
        items[index] = item;
        ++count;
        return true;
    }

    bool SetAt(int index, T* item) {
        if (index < 0 || index >= count)
            return false;
        items[index] = item;
        return true;
    }

    // Later items move down by one.
    bool Remove(int index) {
        if (index < 0 || index >= count)
            return false;
        --count;
        std::memmove(items.get() + index, items.get() + index + 1, (count - index) * sizeof(T*));
        return true;
    }

    // Linear scan; -1 when absent.
    int Find(const T* item) const {
        for (int i = 0; i < count; ++i)
            if (items[i] == item)
                return i;
        return -1;
    }

    T** begin() const { return items.get(); }
    T** end() const { return items.get() + count; }

private:
    void Reallocate(int slots) {
        auto grown = std::make_unique<T*[]>(slots);
        if (count > 0)
            std::memcpy(grown.get(), items.get(), count * sizeof(T*));
        items = std::move(grown);
        capacity = slots;
    }

    std::unique_ptr<T*[]> items;
    int count = 0;
    int capacity = 0;
};

} // namespace Vellum
