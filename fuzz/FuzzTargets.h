#pragma once
// What the fuzzers do with one input, shared with the corpus replay test of the normal build.
// Any input must end in a tree or an error; a broken invariant traps, so the fuzzer reports it.

#include "vellum/SkinArchive.h"
#include "vellum/SkinMarkup.h"

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <memory>

namespace VellumFuzz {

inline void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

inline bool IsNameText(const wchar_t* text) {
    for (; *text; ++text) {
        wchar_t ch = *text;
        bool ascii = (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z') ||
                     (ch >= L'0' && ch <= L'9') || ch == L'_' || ch == L':';
        if (!ascii && ch < 0x80)
            return false;
    }
    return true;
}

// Walks the whole tree, reading every name, text and attribute, and checks what any accepted
// document guarantees.
inline void WalkMarkup(const Vellum::SkinMarkup& markup, std::size_t inputLength) {
    if (!markup.IsValid())
        return;
    Check(*markup.GetLastErrorMessage() == 0);
    // Each element takes at least two characters, so the walk cannot meet more (no cycles).
    std::size_t budget = inputLength / 2 + 1;
    Vellum::SkinMarkupNode stack[64];
    int depth = 0;
    stack[0] = markup.GetRoot();
    while (depth >= 0) {
        Vellum::SkinMarkupNode& node = stack[depth];
        if (!node.IsValid()) {
            if (--depth >= 0)
                stack[depth] = stack[depth].GetNextSibling();
            continue;
        }
        Check(budget-- > 0);
        Check(IsNameText(node.GetName()));
        Check(std::wcslen(node.GetText()) <= inputLength);
        int count = node.GetAttributeCount();
        Check(count >= 0 && count <= Vellum::SkinMarkupNode::kMaxAttributes);
        for (int i = 0; i < count; ++i) {
            const wchar_t* name = node.GetAttributeName(i);
            Check(IsNameText(name));
            const wchar_t* value = node.GetAttributeValue(name);
            Check(value != nullptr);
            Check(std::wcslen(node.GetAttributeValue(i)) <= inputLength);
        }
        if (depth + 1 < 64 && node.HasChildren()) {
            stack[depth + 1] = node.GetFirstChild();
            ++depth;
        } else {
            node = node.GetNextSibling();
        }
    }
}

// One input, read as every encoding the loader accepts, and once without kept whitespace.
inline void FuzzSkinMarkup(const std::uint8_t* data, std::size_t size) {
    using Vellum::MarkupEncoding;
    for (auto encoding : {MarkupEncoding::kUtf8, MarkupEncoding::kUtf16, MarkupEncoding::kAnsi}) {
        Vellum::SkinMarkup markup;
        if (markup.LoadFromMem(data, size, encoding))
            WalkMarkup(markup, size);
        else
            Check(!markup.GetRoot().IsValid());
    }
    Vellum::SkinMarkup markup;
    markup.SetPreserveWhitespace(false);
    if (markup.LoadFromMem(data, size))
        WalkMarkup(markup, size);
}

// One input as a skin archive in memory: find the main skin as the loader does and parse it.
inline void FuzzSkinArchive(const std::uint8_t* data, std::size_t size) {
    auto archive = Vellum::CSkinArchive::OpenMemory(data, size);
    if (!archive)
        return;
    for (const wchar_t* name : {L"uiskin.xml", L"dialogs/About.xml"}) {
        Vellum::ZipEntry entry;
        if (!archive->LocateEntry(name, entry))
            continue;
        if (entry.uncompressedSize == 0 ||
            entry.uncompressedSize > Vellum::SkinMarkup::kMaxFileSize)
            continue;
        auto length = static_cast<std::size_t>(entry.uncompressedSize);
        auto bytes = std::make_unique<std::uint8_t[]>(length);
        std::size_t written = 0;
        Vellum::ZipResult result = archive->Extract(entry.index, bytes.get(), length, &written);
        Check(written <= length);
        if (result != Vellum::ZipResult::kOk && result != Vellum::ZipResult::kMoreData)
            continue;
        Vellum::SkinMarkup markup;
        if (markup.LoadFromMem(bytes.get(), written))
            WalkMarkup(markup, written);
    }
}

} // namespace VellumFuzz
