#pragma once

#include "project_index.h"

#include <cstddef>
#include <ostream>
#include <string>

namespace yrt {

// --diff's exit statuses, as diff's.
enum DiffStatus : int {
    kDiffSame = 0,
    kDiffDiffers = 1,
    kDiffTrouble = 2, // a file that does not load, an entry skipped, a usage error
};

struct ProjectDiffOptions {
    std::string oldName; // the labels, as the two FILEs were given
    std::string newName;
    bool brief = false;      // the names alone, as diff -rq gives them
    std::size_t context = 3; // -U
};

// What diff -ruN (or with brief, diff -rq) prints over the trees --extract
// writes from the two projects into folders named oldName and newName:
// entries in the order diff walks a tree (the names of a folder in byte
// order, a folder's contents where its name stands), each changed entry as
// "diff -ruN OLD/PATH NEW/PATH" (with another context "diff -rN -UNUM ..."),
// "--- OLD/PATH", "+++ NEW/PATH" and the
// hunks of its decoded bytes taken as lines (see line_diff.h), an entry
// that one side lacks diffed against nothing with the epoch for its time,
// as diff -N does; content with a zero byte as "Binary files OLD/PATH and
// NEW/PATH differ". With brief: "Files OLD/PATH and NEW/PATH differ", and
// "Only in OLD/FOLDER: NAME" for what one side alone holds, a folder once.
// An entry --extract would not write (a name it refuses, content that is no
// valid Base64, the second of a repeated path) is left out of its tree and
// told on err, "yrtcat: skipped "[FILE/]PATH": reason"; the paths in output
// and messages are shown as escapeForTerminal shows them. Returns
// kDiffTrouble when something was skipped, else kDiffDiffers when the trees
// differ, else kDiffSame.
int diffProjects(const ProjectIndex& oldEntries, const ProjectIndex& newEntries,
                 const ProjectDiffOptions& options, std::ostream& out, std::ostream& err);

} // namespace yrt
