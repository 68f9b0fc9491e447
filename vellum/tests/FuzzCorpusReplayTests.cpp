// The fuzzers' seed corpus and a few thousand seeded mutations of it, through the same code
// the fuzzers run, in the normal build. A broken invariant or a crash fails the test; longer
// runs with coverage guidance are the fuzz build's job.

#include "FuzzTargets.h"
#include "RenderFuzzTargets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each entry of the folder is read whole as one seed, so the directory's order decides the order
// of the seeds.
std::vector<Bytes> ReadCorpus(const fs::path& folder) {
    std::vector<Bytes> seeds;
    for (const auto& file : fs::directory_iterator(folder)) {
        std::ifstream in(file.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

// Byte flips, markup fragments, cuts and duplicated runs: the edits that reach the parser's
// error paths most often.
Bytes Mutate(Bytes input, std::mt19937& random) {
    static const std::string fragments[] = {"<",  ">",        "/>",       "</", "\"", "'",
                                            "=",  "&amp;",    "&",        "<!", "->", "<?",
                                            "?>", "\xEF\xBB", "\xFF\xFE", "\0"};
    // Gives a uniform index in [0, bound). A bound of 0 gives 0, so an empty input can still be
    // edited.
    auto pick = [&](std::size_t bound) {
        return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    // Applies one to four edits per mutation.
    int edits = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < edits; ++i) {
        // at may equal the size, so insertions and cuts can also happen at the very end.
        std::size_t at = pick(input.size() + 1);
        switch (pick(5)) {
        case 0:
            if (at < input.size())
                input[at] = static_cast<std::uint8_t>(random());
            break;
        case 1: {
            const std::string& fragment = fragments[pick(std::size(fragments))];
            input.insert(input.begin() + at, fragment.begin(), fragment.end());
            break;
        }
        case 2:
            // Removes up to 15 bytes from at, stopping at the end of the input.
            input.erase(input.begin() + at, input.begin() + std::min(input.size(), at + pick(16)));
            break;
        case 3:
            // Truncates the input at at; when at equals the size, nothing changes.
            input.resize(at);
            break;
        default: {
            // Copies up to 31 bytes from at, never past the end. At the end of the input the run
            // is empty.
            std::size_t length = std::min(input.size() - std::min(at, input.size()), pick(32));
            Bytes run(input.begin() + at, input.begin() + at + length);
            // The copied run goes in at a new random position, which may be its own.
            input.insert(input.begin() + pick(input.size() + 1), run.begin(), run.end());
            break;
        }
        }
    }
    return input;
}

void Replay(const fs::path& folder, int mutations,
            void (*target)(const std::uint8_t*, std::size_t)) {
    std::vector<Bytes> seeds = ReadCorpus(folder);
    // An empty corpus folder fails the test instead of passing without calling the target.
    ASSERT_FALSE(seeds.empty()) << folder;
    for (const Bytes& seed : seeds)
        target(seed.data(), seed.size());
    // A fixed seed makes the mutations the same on every run, so a failure reproduces.
    std::mt19937 random(20240607);
    for (int i = 0; i < mutations; ++i) {
        // Seeds are taken in turn, so each one gets about the same share of the mutations.
        Bytes input = Mutate(seeds[i % seeds.size()], random);
        target(input.data(), input.size());
    }
}

TEST(FuzzCorpusReplay, Markup) {
    Replay(fs::path(QUORVAN_FUZZ_CORPUS) / "markup", 4000, &VellumFuzz::FuzzSkinMarkup);
}

TEST(FuzzCorpusReplay, SkinArchive) {
    Replay(fs::path(QUORVAN_FUZZ_CORPUS) / "archive", 2000, &VellumFuzz::FuzzSkinArchive);
}

TEST(FuzzCorpusReplay, ImageSpec) {
    Replay(fs::path(QUORVAN_FUZZ_CORPUS) / "imagespec", 3000, &VellumFuzz::FuzzImageSpec);
}

TEST(FuzzCorpusReplay, MarkupText) {
    Replay(fs::path(QUORVAN_FUZZ_CORPUS) / "markuptext", 1500, &VellumFuzz::FuzzMarkupText);
}

} // namespace
