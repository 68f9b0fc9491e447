#pragma once
// The skin file parser. One load converts the file to wide text and parses it in place: names,
// values and texts stay where they are in the buffer, cut out by terminators, and the tree is
// a table of five-index records. Nodes are light handles into that table.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Vellum {

enum class MarkupEncoding {
    kUtf8 = 0,  // a leading byte-order mark is skipped
    kUtf16 = 1, // needs a byte-order mark: FF FE little-endian, FE FF big-endian
    kAnsi = 2,  // the narrow encoding of the C locale (Latin-1 in the "C" locale)
};

class SkinMarkup;

class SkinMarkupNode final {
public:
    static constexpr int kMaxAttributes = 64;

    SkinMarkupNode() = default;

    bool IsValid() const { return markup != nullptr; }
    SkinMarkupNode GetNextSibling() const;
    SkinMarkupNode GetFirstChild() const;
    bool HasChildren() const;

    // Empty strings on an invalid node.
    const wchar_t* GetName() const;
    const wchar_t* GetText() const;

    // Only the first kMaxAttributes attributes of an element are visible.
    int GetAttributeCount();
    bool HasAttributes();
    // Empty strings when the index is out of range.
    const wchar_t* GetAttributeName(int index);
    const wchar_t* GetAttributeValue(int index);
    // Exact, case-sensitive name; null when absent.
    const wchar_t* GetAttributeValue(const wchar_t* name);
    // Copies the value (cut to length - 1 characters, always terminated when length > 0).
    bool GetAttributeValue(const wchar_t* name, wchar_t* value, std::size_t length);

private:
    friend class SkinMarkup;
    SkinMarkupNode(const SkinMarkup* markup, std::uint32_t element);
    void MapAttributes();

    struct Attribute {
        std::uint32_t name;
        std::uint32_t value;
    };

    const SkinMarkup* markup = nullptr;
    std::uint32_t element = 0;
    int attributeCount = -1; // -1: not mapped yet
    Attribute attributes[kMaxAttributes];
};

class SkinMarkup final {
public:
    static constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;
    static constexpr int kMaxErrorMessage = 99;
    static constexpr int kMaxErrorLocation = 49;

    SkinMarkup();
    ~SkinMarkup();
    SkinMarkup(const SkinMarkup&) = delete;
    SkinMarkup& operator=(const SkinMarkup&) = delete;

    // The text is copied.
    bool Load(const wchar_t* text);
    bool LoadFromMem(const void* bytes, std::size_t length,
                     MarkupEncoding encoding = MarkupEncoding::kUtf8);
    // Relative to the skin folder, or an entry of the skin archive when one is set.
    bool LoadFromFile(const wchar_t* fileName, MarkupEncoding encoding = MarkupEncoding::kUtf8);

    bool IsValid() const { return elementCount > 1; }
    // The first top-level element; invalid when nothing is loaded.
    SkinMarkupNode GetRoot() const;

    // Both empty after a successful load.
    const wchar_t* GetLastErrorMessage() const { return errorMessage; }
    const wchar_t* GetLastErrorLocation() const { return errorLocation; }

    void SetPreserveWhitespace(bool preserve) { preserveWhitespace = preserve; }

private:
    friend class SkinMarkupNode;

    struct Element {
        std::uint32_t name;  // position of the tag name in the text
        std::uint32_t child; // first child; 0 = none
        std::uint32_t next;  // next sibling; 0 = none
        std::uint32_t parent;
        std::uint32_t text; // position of the element's text
    };

    void Release();
    void AllocateText(std::size_t characters);
    void TerminateText(std::size_t characters);
    bool Parse();
    template <bool kPreserveWhitespace> bool ParseText();
    bool LoadBytes(const unsigned char* bytes, std::size_t length, MarkupEncoding encoding);
    bool LoadFileFromFolder(const wchar_t* fileName, MarkupEncoding encoding);
    bool LoadFileFromArchive(const wchar_t* fileName, MarkupEncoding encoding);
    bool Fail(const wchar_t* message, const wchar_t* location);
    std::uint32_t AddElement(std::uint32_t name, std::uint32_t parent);
    void GrowElements();

    std::unique_ptr<wchar_t[]> text;
    std::size_t textLength = 0;
    std::unique_ptr<Element[]> elements;
    std::uint32_t elementCount = 0;
    std::uint32_t elementCapacity = 0;
    bool preserveWhitespace = true;
    wchar_t errorMessage[kMaxErrorMessage + 1] = {};
    wchar_t errorLocation[kMaxErrorLocation + 1] = {};
};

} // namespace Vellum
