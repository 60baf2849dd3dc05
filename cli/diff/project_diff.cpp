/*
 * Compares two projects as if both had been written out as folders, and prints what a recursive
 * diff of those folders would. Each project first becomes a tree of paths, after a parallel check
 * that its contents decode; entries that would not be written are told on err and raise a shared
 * trouble flag. The paths of both trees are then merged, sorted into diff's walking order and
 * handled one by one. Equal entries are passed over, and the others give a brief line, a binary
 * notice or hunks from the line diff. Trouble outranks differences in the exit status.
 */
#include "project_diff.h"

#include "entry_path.h"
#include "entry_text.h"
#include "line_diff.h"
#include "piece_output.h"
#include "terminal_text.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace yrt {

namespace {

// Follows the name of the side that lacks the entry in its "---" or "+++" line; a side that has
// the entry gets no time.
constexpr std::string_view kEpoch = "\t1970-01-01 00:00:00.000000000 +0000";

// One side's tree: the path of every entry --extract would write, and the
// entry written there.
struct Tree {
    // Maps a path to its index in the ProjectIndex the tree was built from, so a tree is of use
    // only together with that index.
    std::unordered_map<std::string, std::size_t> files;
    // Every parent of a written file, without a closing slash: "a/b/c" puts in "a" and "a/b". No
    // path is ever in both sets.
    std::unordered_set<std::string> folders;
};

// Whether each entry's content decodes, every Base64 byte looked at
// (sourceDecodedSize) on every core: the scan is most of what building a
// tree costs.
std::vector<char> decodable(const ProjectIndex& entries) {
    // Chars and not vector<bool>, which packs its flags into shared words: threads setting
    // neighbouring flags there would race.
    std::vector<char> decodes(entries.size());
    // hardware_concurrency() may return 0 when the count is unknown, and then nothing would be
    // scanned.
    const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
    constexpr std::size_t kRun = 256;
    // Threads claim runs by moving this on, so no entry is taken twice. With 600 entries the runs
    // begin at 0, 256 and 512, the last cut to 600, and a thread that draws 768 stops.
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    {
        // The inner block matters: leaving it joins the jthreads, so failure and decodes are read
        // only after the last write to them.
        std::vector<std::jthread> running;
        for (unsigned t = 0; t < threads; ++t) {
            running.emplace_back([&] {
                try {
                    for (std::size_t begin = next.fetch_add(kRun); begin < entries.size();
                         begin = next.fetch_add(kRun)) {
                        const std::size_t end = std::min(begin + kRun, entries.size());
                        for (std::size_t entry = begin; entry < end; ++entry) {
                            decodes[entry] = sourceDecodedSize(entries.source(entry)) ? 1 : 0;
                        }
                    }
                } catch (...) {
                    const std::lock_guard lock(failureMutex);
                    failure = std::current_exception();
                }
            });
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return decodes;
}

// The tree of one project, what --extract would not write told on err.
Tree treeOf(const ProjectIndex& entries, const std::string& label, bool& trouble,
            std::ostream& err) {
    const std::vector<char> decodes = decodable(entries);
    Tree tree;
    const auto skip = [&](std::string_view path, std::string_view why) {
        // Label and path come from outside and go to a terminal, so both are escaped. Skipping
        // does not stop the comparison, but the flag decides the exit status in the end.
        err << "yrtcat: skipped \"" << escapeForTerminal(label) << '/' << escapeForTerminal(path)
            << "\": " << why << '\n';
        trouble = true;
    };
    std::string path;
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        const std::string_view name = entries.name(entry);
        path.clear();
        // Built before the name is judged, because the message for a refused name shows the path
        // too.
        appendEntryPath(path, entries.list(entry), name);
        if (const std::string_view why = refuseEntryName(name); !why.empty()) {
            skip(path, why);
            continue;
        }
        if (decodes[entry] == 0) {
            skip(path, "no valid Base64");
            continue;
        }
        if (tree.files.contains(path)) {
            continue; // a repeated path: the first is written
        }
        if (tree.folders.contains(path)) {
            skip(path, "clashes with a folder");
            continue;
        }
        bool clash = false;
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            // Looks at each parent in turn: for "a/b/c" first "a", then "a/b". A file already
            // written at one of them leaves no room for a folder.
            clash = clash || tree.files.contains(path.substr(0, slash));
        }
        if (clash) {
            skip(path, "clashes with a file");
            continue;
        }
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            // Only now, with every check passed, are the parents recorded; a skipped entry must
            // not leave folders behind that clash with later ones.
            tree.folders.insert(path.substr(0, slash));
        }
        tree.files.emplace(path, entry);
    }
    return tree;
}

// diff's walk: a folder's names in byte order, a folder's contents where
// its name stands. A component never holds a NUL, so comparing with every
// "/" read as the lowest byte is comparing component by component.
bool walksBefore(const std::string& a, const std::string& b) {
    const auto byte = [](char c) {
        // The slash becomes 0 and every other byte moves up by one, so nothing ties with it. In
        // plain byte order "a-b" comes before "a/b", as '-' is below '/'; here "a/b" comes first,
        // because folder "a" precedes "a-b". The unsigned cast puts bytes from 0x80 up after
        // ASCII.
        return c == '/' ? 0 : static_cast<int>(static_cast<unsigned char>(c)) + 1;
    };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return byte(x) < byte(y); });
}

// Whether two entries hold the same bytes: the same Base64 text as written
// holds them without a decode.
bool sameContent(const XmlElement* a, const XmlElement* b, std::optional<std::string>& bytesA,
                 std::optional<std::string>& bytesB) {
    // Raw text with references is not yet the text it stands for, so it takes no part in the
    // shortcut. A missing element or one without text counts as empty.
    const bool plainA = a == nullptr || !a->hasText() || !a->rawTextHasReferences();
    const bool plainB = b == nullptr || !b->hasText() || !b->rawTextHasReferences();
    if (plainA && plainB) {
        const std::string_view textA = a != nullptr && a->hasText() ? a->rawText() : "";
        const std::string_view textB = b != nullptr && b->hasText() ? b->rawText() : "";
        if (textA == textB) {
            return true;
        }
    }
    // Unequal text does not prove unequal bytes, so the decoded contents decide. They stay in the
    // caller's optionals, which spares a second decode when the hunks are written; after the
    // shortcut they are left unset.
    bytesA = sourceContent(a);
    bytesB = sourceContent(b);
    return bytesA == bytesB;
}

} // namespace

int diffProjects(const ProjectIndex& oldEntries, const ProjectIndex& newEntries,
                 const ProjectDiffOptions& options, std::ostream& out, std::ostream& err) {
    bool trouble = false;
    const Tree oldTree = treeOf(oldEntries, options.oldName, trouble, err);
    const Tree newTree = treeOf(newEntries, options.newName, trouble, err);
    std::vector<std::string> paths;
    paths.reserve(oldTree.files.size() + newTree.files.size());
    for (const auto& [path, entry] : oldTree.files) {
        paths.push_back(path);
    }
    for (const auto& [path, entry] : newTree.files) {
        // Paths found on both sides are already in the list, so each path is handled once.
        if (!oldTree.files.contains(path)) {
            paths.push_back(path);
        }
    }
    // The hash maps give no useful order. Sorting also brings the files of one folder together,
    // which the brief output needs to name a folder just once.
    std::sort(paths.begin(), paths.end(), walksBefore);

    // The escaped forms are for printing only; lookups in the trees use the path as it is.
    const std::string oldLabel = escapeForTerminal(options.oldName) + '/';
    const std::string newLabel = escapeForTerminal(options.newName) + '/';
    // The command diff would have been given: -u is -U3, and diff takes
    // the most context any option asks for.
    const std::string command = options.context == 3
                                    ? std::string("diff -ruN")
                                    : "diff -rN -U" + std::to_string(options.context);
    PieceOutput output(out);
    bool differ = false;
    std::string onlyIn; // the folder or file "Only in" told last, with its side
    for (const std::string& path : paths) {
        const auto oldFound = oldTree.files.find(path);
        const auto newFound = newTree.files.find(path);
        const bool inOld = oldFound != oldTree.files.end();
        const bool inNew = newFound != newTree.files.end();
        const XmlElement* oldSource = inOld ? oldEntries.source(oldFound->second) : nullptr;
        const XmlElement* newSource = inNew ? newEntries.source(newFound->second) : nullptr;
        std::optional<std::string> oldBytes;
        std::optional<std::string> newBytes;
        if (inOld && inNew && sameContent(oldSource, newSource, oldBytes, newBytes)) {
            continue;
        }
        const std::string shown = escapeForTerminal(path);
        std::string& o = output.text();
        if (options.brief) {
            differ = true;
            if (inOld && inNew) {
                o.append("Files ").append(oldLabel).append(shown).append(" and ");
                o.append(newLabel).append(shown).append(" differ\n");
            } else {
                // The highest folder (or the file) that the other side lacks.
                const Tree& other = inOld ? newTree : oldTree;
                std::size_t end = 0;
                while (true) {
                    // Goes down as long as the other side has the folder. For "src/ui/a.txt" with
                    // only "src" over there, "src" is found and "src/ui" is not, giving "Only in
                    // OLD/src: ui". If every folder exists, end is npos and the file itself is
                    // named.
                    end = path.find('/', end + 1);
                    if (end == std::string::npos || !other.folders.contains(path.substr(0, end))) {
                        break;
                    }
                }
                const std::string missing = path.substr(0, end);
                // The side belongs in the key: where old has a file "x" and new a folder "x", both
                // lines must appear, and the bare name would suppress the second.
                const std::string key = (inOld ? "<" : ">") + missing;
                if (key != onlyIn) {
                    onlyIn = key;
                    const std::size_t slash = missing.rfind('/');
                    o += "Only in " + (inOld ? oldLabel : newLabel);
                    // Takes off the label's closing slash, since a folder is named here and not a
                    // path below it.
                    o.pop_back();
                    if (slash != std::string::npos) {
                        o += '/' + escapeForTerminal(missing.substr(0, slash));
                    }
                    o += ": " + escapeForTerminal(slash == std::string::npos
                                                      ? missing
                                                      : missing.substr(slash + 1));
                    o += '\n';
                }
            }
            if (!output.pass()) {
                break;
            }
            continue;
        }
        // Unset when just one side has the entry, as no comparison was made then; the side that
        // lacks it becomes an empty text, so all its lines show as added or removed.
        if (!oldBytes) {
            oldBytes = inOld ? sourceContent(oldSource) : std::string();
        }
        if (!newBytes) {
            newBytes = inNew ? sourceContent(newSource) : std::string();
        }
        // A zero byte on one side is enough, and the test comes before the text is cut into lines.
        if (oldBytes->find('\0') != std::string::npos ||
            newBytes->find('\0') != std::string::npos) {
            o.append("Binary files ").append(oldLabel).append(shown).append(" and ");
            o.append(newLabel).append(shown).append(" differ\n");
            differ = true;
        } else if (!inOld || !inNew || *oldBytes != *newBytes) {
            // The views point into oldBytes and newBytes, which stay unchanged until the hunks are
            // appended.
            const std::vector<std::string_view> oldLines = diffLines(*oldBytes);
            const std::vector<std::string_view> newLines = diffLines(*newBytes);
            if (oldLines.empty() && newLines.empty()) {
                // Reached for an empty file that one side lacks; it leaves differ alone. The brief
                // branch above has no such exception and names the file.
                continue; // an empty file and none are the same to diff -N
            }
            differ = true;
            o.append(command).append(" ").append(oldLabel).append(shown).append(" ");
            o.append(newLabel).append(shown).append("\n");
            o.append("--- ")
                .append(oldLabel)
                .append(shown)
                .append(inOld ? "" : kEpoch)
                .append("\n");
            o.append("+++ ")
                .append(newLabel)
                .append(shown)
                .append(inNew ? "" : kEpoch)
                .append("\n");
            appendUnifiedHunks(o, oldLines, newLines, options.context);
        }
        // A false return ends the walk early, and the status then rests on the entries seen so
        // far.
        if (!output.pass()) {
            break;
        }
    }
    output.flush();
    if (trouble) {
        return kDiffTrouble;
    }
    return differ ? kDiffDiffers : kDiffSame;
}

} // namespace yrt
