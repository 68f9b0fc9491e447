// Skin parsing throughput: the framework's markup parser against pugixml on the same bytes of
// generated skins, large and window-sized (UTF-8, mostly ASCII with some Chinese captions and
// references).

#include "vellum/SkinMarkup.h"
#include "vellum/TextConvert.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <map>
#include <string>

namespace {

// About `size` bytes of skin; the same bytes on every call with that size.
std::string GenerateSkin(std::size_t size) {
    std::string out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<Window size=\"1024,680\" caption=\"0,0,0,64\" sizebox=\"4,4,4,4\">\n"
                      "  <Font name=\"Microsoft YaHei\" size=\"12\" default=\"true\"/>\n";
    int id = 0;
    while (out.size() < size) {
        std::string n = std::to_string(id++);
        out += "  <VerticalLayout name=\"vl" + n +
               "\" width=\"96\" bkcolor=\"#FFF5F5F5\" inset=\"2,2,2,2\">\n"
               "    <!-- channel " +
               n +
               " -->\n"
               "    <Option name=\"opt" +
               n + "\" group=\"channels\" text=\"\xE9\xA6\x96\xE9\xA1\xB5 " + n +
               "\" normalimage=\"file='sidebar.png' source='0,0,96,40' corner='4,4,4,4'\""
               " tooltip=\"Home &amp; favourites\"/>\n"
               "    <Button name=\"btn" +
               n +
               "\" width=\"28\" height=\"28\" textcolor=\"#FF333333\""
               " hotimage=\"file='sys.png' source='28,0,56,28' mask='#FFFF00FF'\"/>\n"
               "    <Text name=\"txt" +
               n +
               "\" showhtml=\"true\">{b}Quorvan{/b} &lt;news&gt; {a "
               "http://127.0.0.1/}more{/a}</Text>\n"
               "  </VerticalLayout>\n";
    }
    out += "</Window>\n";
    return out;
}

// Argument 0: a large skin of 4 MB; otherwise the skin size in KiB (a real window's skin is
// tens of KiB and stays in cache).
const std::string& SkinFor(const benchmark::State& state) {
    static std::map<int64_t, std::string> skins;
    std::string& skin = skins[state.range(0)];
    if (skin.empty())
        skin = GenerateSkin(state.range(0) == 0 ? 4'000'000 : state.range(0) * 1024);
    return skin;
}

void SkinMarkupFromUtf8(benchmark::State& state) {
    const std::string& bytes = SkinFor(state);
    Vellum::SkinMarkup markup;
    for (auto _ : state) {
        bool ok = markup.LoadFromMem(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(SkinMarkupFromUtf8)->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond);

void PugixmlFromUtf8(benchmark::State& state) {
    const std::string& bytes = SkinFor(state);
    pugi::xml_document document;
    for (auto _ : state) {
        pugi::xml_parse_result result = document.load_buffer(
            bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
        benchmark::DoNotOptimize(result.status);
        if (!result)
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(PugixmlFromUtf8)->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond);

// The parse alone, from text that is already wide (the string is copied first).
void SkinMarkupFromWideText(benchmark::State& state) {
    const std::string& bytes = SkinFor(state);
    // Without the byte-order mark, which only the byte loader skips.
    const std::wstring wide = Vellum::Utf8ToWide(bytes.data() + 3, bytes.size() - 3);
    for (auto _ : state) {
        Vellum::SkinMarkup markup;
        bool ok = markup.Load(wide.c_str());
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(SkinMarkupFromWideText)->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace
