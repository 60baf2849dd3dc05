#include "grep.h"

#include "entry_path.h"
#include "entry_text.h"
#include "piece_output.h"
#include "terminal_text.h"

#include <charconv>
#include <string>

namespace yrt {

namespace {

void appendNumber(std::string& text, std::size_t number) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    text.append(digits, end);
}

} // namespace

int grepProject(const ProjectIndex& entries, const CodePage& codePage, const LinePattern& pattern,
                GrepReport report, std::ostream& out, std::ostream& err) {
    DisplayTextUtf8 reader(codePage);
    std::string text;
    LineBuffer lines;
    PieceOutput output(out);
    std::string path;
    std::string shown; // the path as a terminal may show it
    bool matched = false;
    bool trouble = false;
    std::size_t count = 0;

    const LinePattern::OnLine onLine = [&](std::size_t number, std::string_view line) {
        ++count;
        if (report == GrepReport::Names) {
            return false; // one line says it
        }
        if (report == GrepReport::Lines) {
            std::string& o = output.text();
            o += shown;
            o += ':';
            appendNumber(o, number);
            o += ':';
            o += line;
            o += '\n';
            return output.pass();
        }
        return true;
    };
    const LinePattern::OnFailure onFailure = [&](std::size_t number, std::string_view reason) {
        output.flush(true);
        err << "yrtcat: " << shown << ':' << number << ": " << reason << '\n';
        trouble = true;
    };

    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        // The name may be one -x refuses; its path is shown all the same.
        path.clear();
        appendEntryPath(path, entries.list(entry), entries.name(entry));
        shown.clear();
        appendEscapedForTerminal(shown, path);
        if (!reader.read(entries.source(entry), text)) {
            output.flush(true);
            err << "yrtcat: skipped \"" << shown << "\": no valid Base64\n";
            trouble = true;
            continue;
        }
        lines.assign(text);
        count = 0;
        pattern.forEachMatchingLine(lines, onLine, onFailure);
        matched = matched || count > 0;
        std::string& o = output.text();
        if (report == GrepReport::Names && count > 0) {
            o += shown;
            o += '\n';
        } else if (report == GrepReport::Counts) {
            o += shown;
            o += ':';
            appendNumber(o, count);
            o += '\n';
        }
        if (!output.pass()) {
            break;
        }
    }
    output.flush();
    if (matched) {
        return kGrepMatched;
    }
    return trouble ? kGrepTrouble : kGrepNoMatch;
}

} // namespace yrt
