#pragma once

#include "project_index.h"

#include <ostream>
#include <string>
#include <vector>

namespace yrt {

struct ExtractOptions {
    std::string directory = "."; // made, with its parents, when missing
    bool replace = false;        // replace files that exist
    bool listOnly = false;       // print the paths, write nothing
    // Threads that decode and write; 0: one for each core the process may
    // run on, up to a dozen. Fewer when the descriptors the process may open
    // leave room for fewer. The tree, the lines and the status are the same
    // for any count.
    unsigned threads = 0;
    // The entries to write, by index; empty: every entry. The others are
    // passed over without a word, as if the project held these alone.
    std::vector<std::size_t> only;
};

// Writes every entry's decoded bytes to DIRECTORY/LIST/NAME (see
// entry_path.h). An entry that cannot be written safely is skipped with one
// line on err, "yrtcat: skipped "SECTION/NAME": reason" (the path it would
// have, as --grep shows it), and the rest goes on; a
// second entry of a name already written is skipped the same way without
// changing the status (it resolves to the same content). The first write
// error ends it: "yrtcat: write error: PATH: REASON". The lines come in the
// entries' order, and those of entries after the one that failed to be
// written are never told, as if the entries had been written one after the
// other; files of those entries may have been written meanwhile. Returns
// kYrtcatWriteError after a write error, else kYrtcatRefusedName when a name
// was refused, clashed with a file, folder or link, or named a file that
// exists, else kYrtcatUndecodable when a content was no valid Base64, else
// kYrtcatSuccess.
//
// Names and paths in these lines, and the paths of listOnly, are shown as
// escapeForTerminal shows them.
//
// With listOnly the paths that would be written go to out, one a line, and
// the target folder is not looked at: a clash with what it holds is not
// found, clashes between the entries are.
int extractProject(const ProjectIndex& entries, const ExtractOptions& options, std::ostream& out,
                   std::ostream& err);

} // namespace yrt
