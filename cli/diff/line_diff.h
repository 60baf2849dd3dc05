#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {

// The lines of a text as diff reads them: each up to and with its LF; the
// last one may have none.
std::vector<std::string_view> diffLines(std::string_view text);

// Which lines an edit script removes from old and adds from new, as
// Myers' O(ND) algorithm finds a shortest one: the common lines first
// taken off both ends, then the middle snake of what is left, divided and
// conquered on a stack of our own (its depth grows with the logarithm of
// the edit distance), in memory linear in the lines. Time grows with the
// lines times the lines that differ, so a long text with a few changes
// costs what reading it does.
struct LineEdits {
    std::vector<bool> removed; // by line of old
    std::vector<bool> added;   // by line of new
};
LineEdits diffLineSequences(const std::vector<std::string_view>& oldLines,
                            const std::vector<std::string_view>& newLines);

// Appends the hunks of a unified diff of oldLines and newLines with context
// lines around each change, as GNU diff -u writes them after its two file
// lines: "@@ -START,COUNT +START,COUNT @@" (",1" left out, an empty range
// given by the line before it), then " ", "-" and "+" lines, and
// "\ No newline at end of file" after a last line without its LF. Nothing
// when they are equal.
void appendUnifiedHunks(std::string& out, const std::vector<std::string_view>& oldLines,
                        const std::vector<std::string_view>& newLines, std::size_t context);

} // namespace yrt
