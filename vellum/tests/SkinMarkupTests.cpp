// The skin markup language: what it accepts, what it refuses with which message and where,
// and the byte encodings a skin may arrive in.

#include "MarkupDump.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using Vellum::MarkupEncoding;
using Vellum::SkinMarkup;
using VellumTest::DumpMarkup;

namespace {

// Pairs a document with its expected DumpMarkup rendering. As the cases below write it, brackets
// hold comma-separated name=value attributes, quotes hold an element's text, braces hold its
// children and commas separate siblings, so "<w><v><b/><c/></v><h/></w>" renders as "w{v{b,c},h}".
struct TreeCase {
    const wchar_t* document;
    const wchar_t* tree;
};

class AcceptedDocument : public testing::TestWithParam<TreeCase> {};

TEST_P(AcceptedDocument, GivesTree) {
    SkinMarkup markup;
    // ASSERT rather than EXPECT stops the case before DumpMarkup runs on a failed load, and the
    // streamed message shows the parser's reason.
    ASSERT_TRUE(markup.Load(GetParam().document)) << markup.GetLastErrorMessage();
    EXPECT_EQ(DumpMarkup(markup), GetParam().tree);
    // EXPECT_STREQ treats a null pointer and an empty string as different, so after success both
    // error strings must be present and empty, not null.
    EXPECT_STREQ(markup.GetLastErrorMessage(), L"");
    EXPECT_STREQ(markup.GetLastErrorLocation(), L"");
}

// Each TreeCase runs as its own test. "<!x -><a/>" ends the skipped part at "->" and keeps a,
// while "<!DOCTYPE a><a/>" has no "->" and yields an empty tree. Empty and whitespace-only
// documents still load, with an empty tree.
INSTANTIATE_TEST_SUITE_P(
    Markup, AcceptedDocument,
    testing::Values(
        TreeCase{L"<a/>", L"a"},
        TreeCase{L"<Window size=\"400,300\" caption=\"0,0,0,30\"/>",
                 L"Window[size=400,300,caption=0,0,0,30]"},
        TreeCase{L"<w><v><b/><c/></v><h/></w>", L"w{v{b,c},h}"},
        TreeCase{L"<a>hello<b/></a>", L"a'hello'{b}"},
        // Whitespace inside texts and values is kept as written.
        TreeCase{L"  <a v=\" x  y \">  two  words </a>\r\n", L"a[v= x  y ]'  two  words '"},
        TreeCase{L"< a  x = \"1\" ></ a >", L"a[x=1]"},
        TreeCase{L"<a x=\"1\"y=\"2\"/>", L"a[x=1,y=2]"},
        TreeCase{L"<ns:a_1 b:c=\"\"/>", L"ns:a_1[b:c=]"}, TreeCase{L"<x/><y/>", L"x,y"},
        // The five references, in values and in texts.
        TreeCase{L"<a v=\"&lt;&gt;&amp;&quot;&apos;\">1 &lt; 2</a>", L"a[v=<>&\"']'1 < 2'"},
        // An unknown reference after "&amp;" stays as written, behind a single ampersand.
        TreeCase{L"<a v=\"&amp;&nbsp;\"/>", L"a[v=&&nbsp;]"},
        TreeCase{L"<a v=\"R&D &amp &#65; &\"/>", L"a[v=R&D &amp &#65; &]"},
        // A value shortened by references leaves no trace for the next attribute.
        TreeCase{L"<a v=\"&lt;&lt;&lt;\" w=\"2\" x=\"&quot;\"/>", L"a[v=<<<,w=2,x=\"]"},
        // Declarations, processing instructions and comments are skipped at any level.
        TreeCase{L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- skin --><a><!-- c --><b/>"
                 L"<?pi?></a>",
                 L"a{b}"},
        TreeCase{L"<!x -><a/>", L"a"},
        // "<!" without "->" swallows the rest; an unterminated one ends the text.
        TreeCase{L"<!DOCTYPE a><a/>", L""}, TreeCase{L"<a/><?never closed", L"a"},
        // "</" at the top level ends the document.
        TreeCase{L"<a/></b>anything", L"a"},
        // Missing end tags are tolerated for the first top-level element and its children.
        TreeCase{L"<a><b/>", L"a{b}"}, TreeCase{L"<a><b>text", L"a{b'text'}"},
        TreeCase{L"<a>text", L"a'text'"}, TreeCase{L"<x/><y>tail", L"x,y'tail'"},
        TreeCase{L"", L""}, TreeCase{L"  \n ", L""}));

// Pairs a refused document with its message and location. The location is the rest of the document
// from where parsing stopped: in "<a x='1'/>" that is "'1'/>". It is empty when the input ran out,
// as in "<a".
struct ErrorCase {
    const wchar_t* document;
    const wchar_t* message;
    const wchar_t* location;
};

class RefusedDocument : public testing::TestWithParam<ErrorCase> {};

TEST_P(RefusedDocument, GivesErrorAndLocation) {
    SkinMarkup markup;
    // A refused load must also leave no root, checked below, so nothing built before the error
    // survives.
    EXPECT_FALSE(markup.Load(GetParam().document));
    EXPECT_STREQ(markup.GetLastErrorMessage(), GetParam().message);
    EXPECT_STREQ(markup.GetLastErrorLocation(), GetParam().location);
    EXPECT_FALSE(markup.GetRoot().IsValid());
}

// Closing names compare whole, not by prefix: "<ab></a>" fails at "a>" and "<a></ab>" at "ab>". In
// "<a><b></a></b>" the innermost open element is b, so "</a>" is refused with the location at its
// name.
INSTANTIATE_TEST_SUITE_P(
    Markup, RefusedDocument,
    testing::Values(
        ErrorCase{L"<a x='1'/>", L"Expected attribute value", L"'1'/>"},
        ErrorCase{L"<a x=1>", L"Expected attribute value", L"1>"},
        ErrorCase{L"<a></ab>", L"Unmatched closing tag", L"ab>"},
        ErrorCase{L"<ab></a>", L"Unmatched closing tag", L"a>"},
        ErrorCase{L"<a><b></a></b>", L"Unmatched closing tag", L"a></b>"},
        ErrorCase{L"<a></a x>", L"Unmatched closing tag", L"a x>"},
        ErrorCase{L"text", L"Expected start tag", L"text"},
        ErrorCase{L"<a/>x", L"Expected start tag", L"x"},
        // Mixed content: text after a child is no start tag.
        ErrorCase{L"<a>x<b/>y</a>", L"Expected start tag", L"y</a>"},
        ErrorCase{L"<a", L"Error parsing element name", L""},
        ErrorCase{L"<a x>", L"Error while parsing attributes", L">"},
        ErrorCase{L"<a x-y=\"1\">", L"Error while parsing attributes", L"-y=\"1\">"},
        ErrorCase{L"<a x=\"1\"#>", L"Error while parsing attributes", L"#>"},
        ErrorCase{L"<a=\"1\" b=\"2\">", L"Error while parsing attributes", L"=\"1\" b=\"2\">"},
        ErrorCase{L"<a =\"1\">", L"Error while parsing attributes", L"=\"1\">"},
        ErrorCase{L"<a x=\"1", L"Error while parsing attribute string", L""},
        ErrorCase{L"<a x=\"1\"", L"Expected start-tag closing", L""},
        ErrorCase{L"<a/ >", L"Expected start-tag closing", L"/ >"},
        // Deeper than the children of the first top-level element, end tags are required.
        ErrorCase{L"<a><b><c/>", L"Expected start tag", L""},
        ErrorCase{L"<a><b><c>x", L"Expected end-tag start", L""},
        ErrorCase{L"<x/><y><z>t", L"Expected end-tag start", L""},
        // The location is cut at 49 characters.
        ErrorCase{L"<a/>0123456789012345678901234567890123456789012345678901234567890",
                  L"Expected start tag", L"0123456789012345678901234567890123456789012345678"}));

// Builds "<a" followed by a0="0" through a64="64" and "/>". The load still succeeds, but only a0
// to a63 are kept; a64 is dropped without an error.
TEST(SkinMarkup, SixtyFifthAttributeIsIgnored) {
    std::wstring document = L"<a";
    for (int i = 0; i < 65; ++i)
        document += L" a" + std::to_wstring(i) + L"=\"" + std::to_wstring(i) + L"\"";
    document += L"/>";
    SkinMarkup markup;
    ASSERT_TRUE(markup.Load(document.c_str()));
    auto root = markup.GetRoot();
    EXPECT_EQ(root.GetAttributeCount(), 64);
    EXPECT_STREQ(root.GetAttributeValue(L"a63"), L"63");
    // A missing name gives a null pointer, checked with EXPECT_EQ. An index past the kept
    // attributes, checked next, gives empty strings instead.
    EXPECT_EQ(root.GetAttributeValue(L"a64"), nullptr);
    EXPECT_STREQ(root.GetAttributeName(64), L"");
    EXPECT_STREQ(root.GetAttributeValue(64), L"");
}

TEST(SkinMarkup, AttributeLookupByName) {
    SkinMarkup markup;
    ASSERT_TRUE(markup.Load(L"<a name=\"btnClose\" Name=\"other\" text=\"abcdef\"/>"));
    auto root = markup.GetRoot();
    // Prefilled with '#' and no terminator, so EXPECT_STREQ below passes only if the copy wrote
    // one: with room for 4, "abcdef" becomes "abc" plus a null.
    wchar_t buffer[4] = {L'#', L'#', L'#', L'#'};
    // Case-sensitive; the copy is cut to the buffer and terminated.
    EXPECT_TRUE(root.GetAttributeValue(L"text", buffer, 4));
    EXPECT_STREQ(buffer, L"abc");
    EXPECT_FALSE(root.GetAttributeValue(L"TEXT", buffer, 4));
    // name and Name are two separate attributes, both kept.
    EXPECT_STREQ(root.GetAttributeValue(L"Name"), L"other");
    EXPECT_FALSE(root.GetFirstChild().IsValid());
    EXPECT_FALSE(root.GetNextSibling().IsValid());

    // A default-constructed node is invalid, yet its getters still return an empty name, a zero
    // count and another invalid node.
    Vellum::SkinMarkupNode invalid;
    EXPECT_STREQ(invalid.GetName(), L"");
    EXPECT_EQ(invalid.GetAttributeCount(), 0);
    EXPECT_FALSE(invalid.GetFirstChild().IsValid());
}

TEST(SkinMarkup, WithoutPreservedWhitespaceASpaceSwallowsTheRun) {
    SkinMarkup markup;
    // Tab and newlines count in the run: "x  \t y" becomes "x y" and "p \n\n q" becomes "p q".
    markup.SetPreserveWhitespace(false);
    ASSERT_TRUE(markup.Load(L"<a v=\"x  \t y\" w=\"1\">p \n\n q</a>"));
    EXPECT_EQ(DumpMarkup(markup), L"a[v=x y,w=1]'p q'");
}

// Reuses one object: a refused load discards the tree of the earlier successful load, and the next
// successful load resets the message to empty.
TEST(SkinMarkup, FailedLoadLeavesMarkupEmptyAndNextLoadClearsError) {
    SkinMarkup markup;
    ASSERT_TRUE(markup.Load(L"<a/>"));
    EXPECT_FALSE(markup.Load(L"<a x='1'/>"));
    EXPECT_FALSE(markup.IsValid());
    ASSERT_TRUE(markup.Load(L"<b/>"));
    EXPECT_STREQ(markup.GetLastErrorMessage(), L"");
    EXPECT_EQ(DumpMarkup(markup), L"b");
}

// Deep nesting is table rows, not stack frames.
TEST(SkinMarkup, DeepNestingNeedsNoStack) {
    // Every <a> but the innermost holds exactly one <a>. Walking first children from the root
    // therefore visits one node per level, 200000 in all.
    const int depth = 200000;
    std::wstring document;
    for (int i = 0; i < depth; ++i)
        document += L"<a>";
    for (int i = 0; i < depth; ++i)
        document += L"</a>";
    SkinMarkup markup;
    ASSERT_TRUE(markup.Load(document.c_str()));
    int levels = 0;
    for (auto node = markup.GetRoot(); node.IsValid(); node = node.GetFirstChild())
        ++levels;
    EXPECT_EQ(levels, depth);
}

// ---- byte encodings ----

std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Expected dump shared by the UTF-8 test and the UTF-16 test, so both decoders must give the same
// characters.
const wchar_t* const kEncodedTree = L"Window[caption=\x9875\x9762 \x1F600]'caf\xE9'";
// Must dump as kEncodedTree whether or not a UTF-8 byte order mark precedes it.
const char* const kUtf8Document =
    "<Window caption=\"\xE9\xA1\xB5\xE9\x9D\xA2 \xF0\x9F\x98\x80\">caf\xC3\xA9</Window>";

// Encodes text as UTF-16 behind a byte order mark in the chosen order. For 0x1F600, subtracting
// 0x10000 gives 0xF600. Its top ten bits give 0xD800 + 0x3D = 0xD83D, and its low ten bits give
// 0xDC00 + 0x200 = 0xDE00.
std::vector<unsigned char> Utf16(const std::wstring& text, bool bigEndian) {
    std::vector<unsigned char> bytes =
        bigEndian ? std::vector<unsigned char>{0xFE, 0xFF} : std::vector<unsigned char>{0xFF, 0xFE};
    // Splits one 16-bit unit into two bytes: 0x9875 goes out as 98 75 big-endian and 75 98
    // little-endian.
    auto put = [&](unsigned unit) {
        unsigned char high = static_cast<unsigned char>(unit >> 8);
        unsigned char low = static_cast<unsigned char>(unit & 0xFF);
        bytes.push_back(bigEndian ? high : low);
        bytes.push_back(bigEndian ? low : high);
    };
    for (wchar_t ch : text) {
        auto code = static_cast<unsigned>(ch);
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    return bytes;
}

TEST(SkinMarkupEncoding, Utf8WithAndWithoutByteOrderMarkGiveTheSameTree) {
    // Runs once without a prefix and once with the UTF-8 byte order mark.
    for (const std::string prefix : {"", "\xEF\xBB\xBF"}) {
        auto bytes = Bytes(prefix + kUtf8Document);
        SkinMarkup markup;
        ASSERT_TRUE(markup.LoadFromMem(bytes.data(), bytes.size(), MarkupEncoding::kUtf8));
        EXPECT_EQ(DumpMarkup(markup), kEncodedTree) << "prefix length " << prefix.size();
    }
}

TEST(SkinMarkupEncoding, Utf16NeedsItsByteOrderMarkInEitherOrder) {
    const std::wstring document = L"<Window caption=\"\x9875\x9762 \x1F600\">caf\xE9</Window>";
    for (bool bigEndian : {false, true}) {
        auto bytes = Utf16(document, bigEndian);
        SkinMarkup markup;
        ASSERT_TRUE(markup.LoadFromMem(bytes.data(), bytes.size(), MarkupEncoding::kUtf16));
        EXPECT_EQ(DumpMarkup(markup), kEncodedTree) << "big-endian " << bigEndian;

        // Dropping the two mark bytes leaves the same units without a mark, which kUtf16 must
        // refuse. The object is reused, so the refusal must also discard the tree just loaded.
        bytes.erase(bytes.begin(), bytes.begin() + 2);
        EXPECT_FALSE(markup.LoadFromMem(bytes.data(), bytes.size(), MarkupEncoding::kUtf16));
        EXPECT_FALSE(markup.IsValid());
    }
}

TEST(SkinMarkupEncoding, MalformedUtf8BecomesReplacementCharacters) {
    // A lone continuation byte, a cut-off sequence, an overlong "/" and an encoded surrogate.
    auto bytes = Bytes("<a v=\"\x80|\xE9\xA1|\xC0\xAF|\xED\xA0\x80\"/>");
    SkinMarkup markup;
    // No encoding is passed, so the test expects the default to decode these bytes as UTF-8.
    ASSERT_TRUE(markup.LoadFromMem(bytes.data(), bytes.size()));
    EXPECT_STREQ(markup.GetRoot().GetAttributeValue(L"v"),
                 L"\xFFFD|\xFFFD|\xFFFD\xFFFD|\xFFFD\xFFFD\xFFFD");
}

TEST(SkinMarkupEncoding, AnsiFollowsTheLocale) {
    // Copied into a string because the pointer setlocale returns may be overwritten by the later
    // calls; the saved name restores LC_CTYPE at the end.
    std::string saved = std::setlocale(LC_CTYPE, nullptr);
    auto bytes = Bytes("<a v=\"caf\xE9\"/>");
    SkinMarkup markup;
    std::setlocale(LC_CTYPE, "C");
    ASSERT_TRUE(markup.LoadFromMem(bytes.data(), bytes.size(), MarkupEncoding::kAnsi));
    EXPECT_STREQ(markup.GetRoot().GetAttributeValue(L"v"), L"caf\xE9");
    // setlocale returns null when "C.UTF-8" is unavailable, and this check is then skipped. Where
    // it exists, the two-byte form must give the same value as the single byte did under "C".
    if (std::setlocale(LC_CTYPE, "C.UTF-8")) {
        auto utf8 = Bytes("<a v=\"caf\xC3\xA9\"/>");
        ASSERT_TRUE(markup.LoadFromMem(utf8.data(), utf8.size(), MarkupEncoding::kAnsi));
        EXPECT_STREQ(markup.GetRoot().GetAttributeValue(L"v"), L"caf\xE9");
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

// The text ends at its first null character, whatever follows.
TEST(SkinMarkupEncoding, NullByteEndsTheText) {
    const char document[] = "<a/>\0<b";
    SkinMarkup markup;
    // sizeof counts the array's own terminator, so minus one passes 7 bytes: "<a/>", a null and
    // "<b". Parsing "<b" would fail, as the "<a" refused case shows, so success means parsing
    // stopped at the null.
    ASSERT_TRUE(markup.LoadFromMem(document, sizeof document - 1));
    EXPECT_EQ(DumpMarkup(markup), L"a");
}

} // namespace
