#pragma once
// The framework's map from wide-string keys to non-owning pointers (controls by name, images,
// default attribute lists). Open hashing with a fixed bucket count; a found entry moves to the
// front of its bucket, so names looked up over and over are found first.

#include "vellum/SkinString.h"

#include <cstdint>
#include <memory>

namespace Vellum {

// Characters from the last to the first, hash * 33 + character, 32-bit wrap.
std::uint32_t HashSkinKey(const wchar_t* key);

template <typename T> class CStringMap final {
public:
    static constexpr int kMinimumBuckets = 16;
    static constexpr int kManagerBuckets = 83;

    explicit CStringMap(int buckets = kManagerBuckets) { Resize(buckets); }
    CStringMap(const CStringMap&) = delete;
    CStringMap& operator=(const CStringMap&) = delete;
    ~CStringMap() { RemoveAll(); }

    int GetSize() const { return count; }
    int GetBucketCount() const { return bucketCount; }
    int BucketOf(const wchar_t* key) const {
        return static_cast<int>(HashSkinKey(key) % static_cast<std::uint32_t>(bucketCount));
    }

    // Null when absent.
    T* Find(const wchar_t* key, bool moveToFront = true) {
        Entry** link = FindLink(key);
        if (!*link)
            return nullptr;
        Entry* found = *link;
        if (moveToFront) {
            Entry** head = &buckets[BucketOf(key)];
            if (found != *head) {
                *link = found->next;
                found->next = *head;
                *head = found;
            }
        }
        return found->value;
    }

    // A new key goes to the front of its bucket; an existing key keeps its place and gets the
    // new value. Returns the value it replaced (null for a new key), for owners to delete.
    T* Set(const wchar_t* key, T* value) {
        if (Entry* existing = *FindLink(key)) {
            T* previous = existing->value;
            existing->value = value;
            return previous;
        }
        Entry*& head = buckets[BucketOf(key)];
        head = new Entry{CSkinString(key), value, head};
        ++count;
        return nullptr;
    }

    bool Remove(const wchar_t* key) {
        Entry** link = FindLink(key);
        if (!*link)
            return false;
        Entry* found = *link;
        *link = found->next;
        delete found;
        --count;
        return true;
    }

    void RemoveAll() {
        for (int i = 0; i < bucketCount; ++i) {
            while (Entry* entry = buckets[i]) {
                buckets[i] = entry->next;
                delete entry;
            }
        }
        count = 0;
    }

    // Rehashes every entry over the new number of buckets (at least kMinimumBuckets).
    void Resize(int newBuckets) {
        newBuckets = newBuckets < kMinimumBuckets ? kMinimumBuckets : newBuckets;
        auto old = std::move(buckets);
        int oldCount = bucketCount;
        buckets = std::make_unique<Entry*[]>(newBuckets);
        bucketCount = newBuckets;
        for (int i = 0; i < oldCount; ++i) {
            while (Entry* entry = old[i]) {
                old[i] = entry->next;
                Entry*& head = buckets[BucketOf(entry->key)];
                entry->next = head;
                head = entry;
            }
        }
    }

    // Visits every entry, bucket by bucket, front to back.
    template <typename Visit> void ForEach(Visit&& visit) const {
        for (int i = 0; i < bucketCount; ++i)
            for (Entry* entry = buckets[i]; entry; entry = entry->next)
                visit(entry->key, entry->value);
    }

    // The key of the index-th entry in ForEach order; null past the end.
    const wchar_t* GetAt(int index) const {
        for (int i = 0; i < bucketCount; ++i)
            for (Entry* entry = buckets[i]; entry; entry = entry->next)
                if (index-- == 0)
                    return entry->key;
        return nullptr;
    }

private:
    struct Entry {
        CSkinString key;
        T* value;
        Entry* next;
    };

    Entry** FindLink(const wchar_t* key) {
        Entry** link = &buckets[BucketOf(key)];
        while (*link && (*link)->key.Compare(key) != 0)
            link = &(*link)->next;
        return link;
    }

    std::unique_ptr<Entry*[]> buckets;
    int bucketCount = 0;
    int count = 0;
};

} // namespace Vellum
