/*
 * Builds one text of the whole project in a single pass: each entry's header and lines are
 * appended to the buffer that PieceOutput lends, and pass() is called after each decoded entry.
 * The reader and both strings live outside the loop so that their storage serves one entry after
 * the other.
 */
#include "textconv.h"

#include "entry_path.h"
#include "entry_text.h"
#include "exit_status.h"
#include "piece_output.h"
#include "terminal_text.h"
#include "view_lines.h"

#include <string>

namespace yrt {

int writeTextconv(const ProjectIndex& entries, const CodePage& codePage, std::string_view prefix,
                  std::ostream& out, std::ostream& err) {
    DisplayTextUtf8 reader(codePage);
    std::string text;
    std::string path;
    PieceOutput output(out);
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        path.clear();
        appendEntryPath(path, entries.list(entry), entries.name(entry));
        std::string& o = output.text();
        o += "=== ";
        // Offsets rather than views mark the shown path, since appending may move the buffer.
        const std::size_t shownAt = o.size();
        o += prefix;
        appendEscapedForTerminal(o, path);
        const std::size_t shownEnd = o.size();
        o += " ===\n";
        if (!reader.read(entries.source(entry), text)) {
            // Copied before the flush, so the message does not depend on what the flush leaves in
            // the buffer.
            const std::string shown = o.substr(shownAt, shownEnd - shownAt);
            output.flush(true);
            err << "yrtcat: skipped \"" << shown << "\": no valid Base64\n";
            continue;
        }
        forEachViewLine(text, [&o](std::string_view line) {
            o += line;
            o += '\n';
        });
        if (!output.pass()) {
            break;
        }
    }
    output.flush();
    return kYrtcatSuccess;
}

} // namespace yrt
