// The framework's containers: the pointer array's growth and shifting, the string's inline
// buffer and formatting limits, and the string map's hash and bucket order.

#include "vellum/PtrArray.h"
#include "vellum/SkinString.h"
#include "vellum/StringMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Vellum::CPtrArray;
using Vellum::CSkinString;
using Vellum::CStringMap;

namespace {

TEST(PtrArray, GrowsToElevenThenDoubles) {
    CPtrArray<int> array;
    int items[50];
    std::vector<int> capacities;
    for (int& item : items) {
        array.Add(&item);
        // A capacity is recorded only when it changes, so the list shows each size the array
        // passes through: 11 for the first 11 items, then 22, then 44, and 88 once the 45th item
        // no longer fits.
        if (capacities.empty() || capacities.back() != array.GetCapacity())
            capacities.push_back(array.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{11, 22, 44, 88}));
    // Every pointer is still in its place after three reallocations.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(array[i], &items[i]);
}

TEST(PtrArray, InsertAndRemoveShiftTheTail) {
    int a, b, c, d;
    CPtrArray<int> array;
    array.Add(&a);
    array.Add(&c);
    // Inserting at index 1 shifts c up one place.
    EXPECT_TRUE(array.InsertAt(1, &b));
    EXPECT_TRUE(array.InsertAt(3, &d)); // at the end
    // With four items, 4 is the last valid insertion point, so 5 is refused and the array is left
    // unchanged.
    EXPECT_FALSE(array.InsertAt(5, &d));
    EXPECT_EQ(std::vector<int*>(array.begin(), array.end()), (std::vector<int*>{&a, &b, &c, &d}));
    EXPECT_TRUE(array.Remove(0));
    // After a is removed only three items remain, so index 3 is past the end.
    EXPECT_FALSE(array.Remove(3));
    EXPECT_EQ(std::vector<int*>(array.begin(), array.end()), (std::vector<int*>{&b, &c, &d}));
    EXPECT_EQ(array.Find(&d), 2);
    EXPECT_EQ(array.Find(&a), -1);
    EXPECT_EQ(array.GetAt(3), nullptr);
    EXPECT_EQ(array.GetAt(-1), nullptr);
}

TEST(SkinString, InlineUpTo63CharactersThenHeap) {
    // Sixty-three characters fit inline; the 64th moves the text to the heap.
    CSkinString text(std::wstring(63, L'a').c_str());
    EXPECT_FALSE(text.IsOnHeap());
    text += L'b';
    EXPECT_TRUE(text.IsOnHeap());
    EXPECT_EQ(text.GetLength(), 64);
    EXPECT_EQ(std::wstring(text.GetData()), std::wstring(63, L'a') + L"b");

    // Appending a string to itself across the move to the heap.
    CSkinString twice(std::wstring(40, L'x').c_str());
    // The source is also the destination: 40 plus 40 characters pass the 63 inline ones, so the
    // buffer is replaced while it is being read.
    twice += twice;
    EXPECT_EQ(std::wstring(twice.GetData()), std::wstring(80, L'x'));

    CSkinString moved(std::move(text));
    EXPECT_EQ(moved.GetLength(), 64);
    EXPECT_TRUE(text.IsEmpty());
}

TEST(SkinString, ComparisonsAndEditing) {
    CSkinString name(L"btnClose");
    EXPECT_EQ(name.Compare(L"btnClose"), 0);
    EXPECT_NE(name.Compare(L"BTNCLOSE"), 0);
    EXPECT_EQ(name.CompareNoCase(L"BTNCLOSE"), 0);
    EXPECT_LT(name.CompareNoCase(L"btnClosed"), 0);
    EXPECT_EQ(name.Mid(3), L"Close");
    EXPECT_EQ(name.Left(3), L"btn");
    EXPECT_EQ(name.Right(5), L"Close");
    EXPECT_EQ(name.Find(L"Clo"), 3);
    EXPECT_EQ(name.ReverseFind(L'o'), 5);

    CSkinString path(L"a;b;c");
    EXPECT_EQ(path.Replace(L";", L"; "), 2);
    EXPECT_EQ(path, L"a; b; c");
}

TEST(SkinString, ShortFormatStopsAt128Characters) {
    const std::wstring longText(300, L'z');
    CSkinString text;
    // The result stops at 128 characters, 6 for file=' and 122 for the value, so the rest of the
    // format never appears.
    EXPECT_EQ(text.SmallFormat(L"file='%ls' dest='%d,%d'", longText.c_str(), 1, 2), 128);
    EXPECT_EQ(std::wstring(text.GetData()), L"file='" + std::wstring(122, L'z'));
    // Short output is not cut: dest='0,0,10,20' is 16 characters.
    EXPECT_EQ(text.SmallFormat(L"dest='%d,%d,%d,%d'", 0, 0, 10, 20), 16);
    EXPECT_EQ(text, L"dest='0,0,10,20'");

    // The general one sizes its buffer to the whole result.
    const std::wstring huge(10000, L'q');
    // The result is 10000 characters plus the two brackets.
    EXPECT_EQ(text.Format(L"<%ls>", huge.c_str()), 10002);
    EXPECT_EQ(std::wstring(text.GetData()), L"<" + huge + L">");
}

TEST(StringMap, HashRunsFromLastCharacterToFirst) {
    EXPECT_EQ(Vellum::HashSkinKey(L""), 0u);
    // The hash starts at 0 and folds from the last character. For "ab", 'b' (98) comes first, then
    // 98 times 33 plus 'a' (97).
    EXPECT_EQ(Vellum::HashSkinKey(L"ab"), 98u * 33 + 97);
    EXPECT_EQ(Vellum::HashSkinKey(L"ba"), 97u * 33 + 98);
    // Wraps at 32 bits.
    const std::wstring longKey = L"optHomeChannelWithAVeryLongName";
    // The 64-bit reference is masked after every step, which gives the same result as 32-bit
    // unsigned wraparound.
    std::uint64_t expected = 0;
    for (auto it = longKey.rbegin(); it != longKey.rend(); ++it)
        expected = (expected * 33 + static_cast<std::uint64_t>(*it)) & 0xFFFFFFFFu;
    EXPECT_EQ(Vellum::HashSkinKey(longKey.c_str()), expected);
}

TEST(StringMap, BucketsSetAndLookup) {
    // A request for 5 buckets yields 16, while the default is 83.
    EXPECT_EQ(CStringMap<int>(5).GetBucketCount(), 16);
    EXPECT_EQ(CStringMap<int>().GetBucketCount(), 83);

    CStringMap<int> map(16);
    int one = 1, two = 2, three = 3;
    // "a" (97) and "q" (113) share bucket 1 of 16.
    ASSERT_EQ(map.BucketOf(L"a"), 1);
    ASSERT_EQ(map.BucketOf(L"q"), 1);
    // Set returns the previous value, which is null for a new key.
    EXPECT_EQ(map.Set(L"a", &one), nullptr);
    EXPECT_EQ(map.Set(L"q", &two), nullptr);
    EXPECT_STREQ(map.GetAt(0), L"q"); // a new key goes first in its bucket
    EXPECT_EQ(map.Find(L"a"), &one);
    EXPECT_STREQ(map.GetAt(0), L"a"); // found: moved to the front
    // Passing false leaves the order within the bucket alone.
    EXPECT_EQ(map.Find(L"q", false), &two);
    EXPECT_STREQ(map.GetAt(0), L"a");

    // Setting an existing key replaces its value and hands back the old one.
    EXPECT_EQ(map.Set(L"q", &three), &two);
    EXPECT_EQ(map.Find(L"q"), &three);
    EXPECT_EQ(map.GetSize(), 2);
    // Keys are compared with their letter case.
    EXPECT_EQ(map.Find(L"Q"), nullptr);
    EXPECT_TRUE(map.Remove(L"a"));
    EXPECT_FALSE(map.Remove(L"a"));
    EXPECT_EQ(map.GetSize(), 1);

    // Resizing rehashes the entries, and they stay reachable.
    map.Resize(83);
    EXPECT_EQ(map.Find(L"q"), &three);
}

} // namespace
