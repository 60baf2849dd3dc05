// The storage under a loaded document: the mapping the element array grows
// in, and the table that keeps each element name once.
#include "growing_mapping.h"
#include "name_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace yrt {
namespace {

TEST(GrowingMapping, KeepsItsContentsWhileItGrowsAndMoves) {
    GrowingMapping memory;
    EXPECT_EQ(memory.data(), nullptr);
    std::size_t filled = 0;
    // Each step writes a pattern over the new room, then grows past it:
    // several times the mapping must move, and every byte stays.
    for (std::size_t size = 1000; size <= (std::size_t{24} << 20); size *= 3) {
        memory.reserve(size);
        ASSERT_GE(memory.capacity(), size);
        memory.populate(filled, size - filled);
        for (std::size_t i = filled; i < size; ++i) {
            memory.data()[i] = static_cast<char>(i * 7 + i / 4096);
        }
        filled = size;
        for (std::size_t i = 0; i < filled; i += 997) {
            ASSERT_EQ(memory.data()[i], static_cast<char>(i * 7 + i / 4096)) << "byte " << i;
        }
    }
    const std::size_t capacity = memory.capacity();
    memory.reserve(capacity / 2); // never shrinks
    EXPECT_EQ(memory.capacity(), capacity);
    GrowingMapping moved = std::move(memory);
    EXPECT_EQ(memory.data(), nullptr);
    EXPECT_EQ(moved.data()[filled - 1], static_cast<char>((filled - 1) * 7 + (filled - 1) / 4096));
    moved.clear();
    EXPECT_EQ(moved.capacity(), 0U);
}

// What the element array relies on: a name kept once reads like a name in a
// start tag, followed by ">".
std::string_view keptName(const char* kept) {
    return {kept, static_cast<std::size_t>(std::strchr(kept, '>') - kept)};
}

TEST(NameTable, KeepsEachNameOnceFollowedByTheTagEnd) {
    NameTable names;
    const char* file = names.intern("file");
    const char* name = names.intern("name");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(file, name);
    EXPECT_EQ(keptName(file), "file");
    EXPECT_EQ(names.intern(std::string("file")), file);
    EXPECT_EQ(names.intern("fil"), names.intern("fil"));
    EXPECT_NE(names.intern("fil"), file);
    const std::string accented = "\xC3\xA9l\xC3\xA9ment";
    EXPECT_EQ(keptName(names.intern(accented)), accented);
}

TEST(NameTable, LeavesLongNamesAndNamesPastItsBoundWhereTheyAre) {
    NameTable names;
    EXPECT_NE(names.intern(std::string(64, 'a')), nullptr);
    EXPECT_EQ(names.intern(std::string(65, 'a')), nullptr);

    // Past 65,536 names, new names are left alone; the ones kept stay found,
    // each at the place it was first given, through every growth of the
    // table.
    const char* first = names.intern("n0");
    std::size_t refused = 0;
    for (int i = 1; i < 70'000; ++i) {
        const std::string name = "n" + std::to_string(i);
        const char* kept = names.intern(name);
        if (kept == nullptr) {
            ++refused;
        } else {
            ASSERT_EQ(keptName(kept), name);
        }
    }
    EXPECT_GT(refused, 0U);
    EXPECT_EQ(names.intern("n0"), first);
    EXPECT_EQ(names.intern("n70001"), nullptr);

    names.clear();
    EXPECT_NE(names.intern("n70001"), nullptr);
}

} // namespace
} // namespace yrt
