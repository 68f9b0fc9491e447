#pragma once
// A compact text form of a parsed tree, so that tests can state whole trees in one line:
//   name[attr=value,...]'text'{child,child}   siblings at the top level are joined by ","

#include "vellum/SkinMarkup.h"

#include <string>

namespace VellumTest {

inline std::wstring DumpNode(Vellum::SkinMarkupNode node) {
    std::wstring out = node.GetName();
    if (node.HasAttributes()) {
        out += L'[';
        for (int i = 0; i < node.GetAttributeCount(); ++i) {
            if (i > 0)
                out += L',';
            out += node.GetAttributeName(i);
            out += L'=';
            out += node.GetAttributeValue(i);
        }
        out += L']';
    }
    if (*node.GetText()) {
        out += L'\'';
        out += node.GetText();
        out += L'\'';
    }
    if (node.HasChildren()) {
        out += L'{';
        for (auto child = node.GetFirstChild(); child.IsValid(); child = child.GetNextSibling()) {
            out += DumpNode(child);
            if (child.GetNextSibling().IsValid())
                out += L',';
        }
        out += L'}';
    }
    return out;
}

inline std::wstring DumpMarkup(const Vellum::SkinMarkup& markup) {
    std::wstring out;
    for (auto node = markup.GetRoot(); node.IsValid(); node = node.GetNextSibling()) {
        if (!out.empty())
            out += L',';
        out += DumpNode(node);
    }
    return out;
}

} // namespace VellumTest
