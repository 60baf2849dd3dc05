// A short run of each differential fuzz target from a fixed seed: its seed
// corpus, then a few thousand deterministic mutations of it, through the
// same check the target makes. A mismatch is reported with the smallest
// input that still shows it.
#include "differential_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace yrt;
using namespace std::string_literals;

namespace {

using Check = std::function<std::optional<std::string>(std::string_view)>;

// Under the sanitizers every load costs many times more: a quarter of the
// mutations keeps the run short there.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kScale = 4;
#else
constexpr std::size_t kScale = 1;
#endif
#else
constexpr std::size_t kScale = 1;
#endif

std::vector<std::pair<std::string, std::string>> corpus(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> files;
    const std::filesystem::path folder = std::filesystem::path(YRT_FUZZ_CORPUS_DIR) / target;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(entry.path().filename().string(),
                           std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // Directory order differs between file systems; the run must not.
    std::sort(files.begin(), files.end());
    return files;
}

// Cuts pieces out of an input for as long as the check still fails on it.
std::string minimise(std::string input, const Check& check) {
    for (std::size_t chunk = std::max<std::size_t>(input.size() / 2, 1); chunk > 0; chunk /= 2) {
        bool cut = true;
        while (cut) {
            cut = false;
            for (std::size_t at = 0; at + chunk <= input.size(); at += chunk) {
                std::string shorter = input;
                shorter.erase(at, chunk);
                if (check(shorter)) {
                    input = std::move(shorter);
                    cut = true;
                }
            }
        }
    }
    return input;
}

class Mutator {
  public:
    explicit Mutator(unsigned seed) : random_(seed) {}

    std::string mutate(std::string bytes) {
        for (std::size_t n = 1 + pick(4); n > 0; --n) {
            switch (pick(7)) {
            case 0: // flip a bit
                if (!bytes.empty()) {
                    bytes[pick(bytes.size())] ^= static_cast<char>(1U << pick(8));
                }
                break;
            case 1: // cut at a random place
                bytes.resize(pick(bytes.size() + 1));
                break;
            case 2: { // drop a stretch
                const std::size_t at = pick(bytes.size() + 1);
                bytes.erase(at, pick(8));
                break;
            }
            case 3: { // repeat a stretch
                const std::size_t at = pick(bytes.size() + 1);
                bytes.insert(at, bytes.substr(at, pick(12)));
                break;
            }
            case 4: // re-encode the whole
                if (check::reencodable(bytes)) {
                    const std::vector<check::Variant> variants = check::reencodings(bytes);
                    bytes = variants[pick(variants.size())].bytes;
                }
                break;
            default: { // insert a token
                static const std::array<std::string_view, 36> kTokens = {
                    "<",
                    "&",
                    "]]>",
                    "?>",
                    "<!DOCTYPE",
                    "\r",
                    "\r\n",
                    "<!--",
                    "-->",
                    "<![CDATA[",
                    "</",
                    "/>",
                    "'",
                    "\"",
                    "=",
                    " ",
                    "[",
                    "]",
                    "%pe;",
                    "&amp;",
                    "&bogus;",
                    "&#x1F600;",
                    "&#13;",
                    "&#1;",
                    "<t>",
                    "</t>",
                    "<?pi ",
                    "\xFF",
                    "\xC3",
                    "\xF0\x9F\x98\x80",
                    "\xEF\xBB\xBF",
                    "<?xml?>",
                    "<?xml encoding='windows-1252'?>",
                    "<?xml encoding='utf-16'?>",
                    "<?xml encoding='shift-jis'?>",
                    "<?xml encoding='iso-2022-jp'?>",
                };
                bytes.insert(pick(bytes.size() + 1), kTokens[pick(kTokens.size())]);
                break;
            }
            }
        }
        return bytes;
    }

    std::size_t pick(std::size_t n) { return n == 0 ? 0 : random_() % n; }

  private:
    std::mt19937 random_;
};

struct Replay {
    std::size_t checked = 0;
    std::vector<std::string> failures;
};

// The corpus, then mutations of it, each through the check; failures are
// reported once per kind of mismatch, each with its smallest input.
Replay replay(const std::string& target, const Check& check, std::size_t mutations) {
    const auto files = corpus(target);
    Replay run;
    std::set<std::string> seen;
    const auto test = [&](const std::string& input, const std::string& origin) {
        const auto why = check(input);
        if (!why) {
            return;
        }
        const std::string smallest = minimise(input, check);
        const std::string message = *check(smallest);
        if (seen.insert(message).second && run.failures.size() < 8) {
            run.failures.push_back(origin + ": " + message + "\n  smallest input " +
                                   check::quoted(smallest, 200));
        }
    };
    for (const auto& [name, bytes] : files) {
        test(bytes, name);
        ++run.checked;
    }
    Mutator mutator(20240611);
    for (std::size_t i = 0; i < mutations / kScale; ++i) {
        const auto& [name, bytes] = files[mutator.pick(files.size())];
        test(mutator.mutate(bytes), "mutation " + std::to_string(i) + " of " + name);
        ++run.checked;
    }
    return run;
}

TEST(DifferentialReplay, ProductReaderAgreesWithTheReference) {
    const Replay run = replay(
        "reader_differential", [](std::string_view bytes) { return check::readerMismatch(bytes); },
        4000);
    for (const std::string& failure : run.failures) {
        ADD_FAILURE() << failure;
    }
}

TEST(DifferentialReplay, SmallConvertedPiecesReadAsTheReferenceReads) {
    const Replay run = replay(
        "reader_differential",
        [](std::string_view bytes) {
            return check::readerMismatch(bytes, ReaderOptions{1 + bytes.size() % 5, false});
        },
        1500);
    for (const std::string& failure : run.failures) {
        ADD_FAILURE() << failure;
    }
}

TEST(DifferentialReplay, EveryEncodingListsAsUtf8Does) {
    std::size_t reencodable = 0;
    const Replay run = replay(
        "reencoding",
        [&reencodable](std::string_view bytes) {
            reencodable += check::reencodable(bytes) ? 1 : 0;
            return check::reencodingMismatch(bytes);
        },
        3000);
    for (const std::string& failure : run.failures) {
        ADD_FAILURE() << failure;
    }
    // Mutations mostly keep the corpus valid UTF-8; a run that re-encodes
    // next to nothing would prove nothing.
    EXPECT_GT(reencodable, run.checked / 2);
}

} // namespace
