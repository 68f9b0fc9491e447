#pragma once
// The framework's wide string. Names, attribute values and captions are short, so up to 63
// characters live inside the object and only longer texts go to the heap.
//
// Formatting follows the C library's wide printf on this platform: "%ls" takes a wide string,
// "%s" a narrow one.

#include <cstddef>
#include <cwchar>

namespace Vellum {

class CSkinString final {
public:
    static constexpr int kInlineLength = 63;
    // The short formatting operation never produces more characters than this.
    static constexpr int kSmallFormatLength = 128;

    CSkinString();
    CSkinString(const wchar_t* text, int length = -1);
    explicit CSkinString(wchar_t ch);
    CSkinString(const CSkinString& other);
    CSkinString(CSkinString&& other) noexcept;
    ~CSkinString();

    CSkinString& operator=(const CSkinString& other);
    CSkinString& operator=(CSkinString&& other) noexcept;
    CSkinString& operator=(const wchar_t* text);
    CSkinString& operator=(wchar_t ch);

    void Assign(const wchar_t* text, int length = -1);
    void Append(const wchar_t* text, int length = -1);
    CSkinString& operator+=(const CSkinString& other);
    CSkinString& operator+=(const wchar_t* text);
    CSkinString& operator+=(wchar_t ch);
    CSkinString operator+(const CSkinString& other) const;
    CSkinString operator+(const wchar_t* text) const;

    int GetLength() const { return length; }
    bool IsEmpty() const { return length == 0; }
    // Whether the text has moved out of the inline buffer.
    bool IsOnHeap() const { return data != inlineBuffer; }
    const wchar_t* GetData() const { return data; }
    operator const wchar_t*() const { return data; }
    // 0 when the index is out of range.
    wchar_t GetAt(int index) const { return index >= 0 && index < length ? data[index] : 0; }
    void SetAt(int index, wchar_t ch);
    void Empty();

    // strcmp-like results: negative, 0 or positive.
    int Compare(const wchar_t* text) const;
    int CompareNoCase(const wchar_t* text) const;
    bool operator==(const wchar_t* text) const { return Compare(text) == 0; }
    bool operator==(const CSkinString& other) const { return Compare(other.data) == 0; }
    bool operator<(const CSkinString& other) const { return Compare(other.data) < 0; }

    void MakeUpper();
    void MakeLower();
    CSkinString Left(int count) const;
    CSkinString Mid(int start, int count = -1) const;
    CSkinString Right(int count) const;
    // -1 when absent.
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* text, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    // Returns the number of replacements.
    int Replace(const wchar_t* from, const wchar_t* to);

    // Formats into a buffer sized for the whole result; returns the new length (0 when the
    // format fails).
    int Format(const wchar_t* format, ...);
    // Formats at most kSmallFormatLength characters; a longer result is cut there.
    int SmallFormat(const wchar_t* format, ...);

private:
    void Reserve(int capacityChars, bool keepText);

    wchar_t* data;
    int length = 0;
    int capacity = kInlineLength; // characters, not counting the terminator
    wchar_t inlineBuffer[kInlineLength + 1];
};

inline CSkinString operator+(const wchar_t* left, const CSkinString& right) {
    CSkinString result(left);
    result += right;
    return result;
}

} // namespace Vellum
