/*
 * Writes a project's entries below a target folder one after the other, or with listOnly prints
 * the paths they would get. run() opens the tree and hands each entry to extract(), which checks
 * the name, drops repeats, decodes the content and writes or plans it; report() turns the outcome
 * into a message and a flag. A skipped entry lets the loop go on and at most sets a flag for the
 * final status, while a write error ends the run at once.
 */
#include "extract.h"

#include "entry_path.h"
#include "extraction_tree.h"
#include "source_text.h"
#include "terminal_text.h"
#include "yrtcat.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace yrt {

namespace {

// An entry's name within its list, "\" and "/" alike: two keys are equal
// when they give the same path.
struct NameKey {
    FileList list;
    // The view owns nothing: the text it was made from must live as long as the map that holds the
    // key.
    std::string_view name;
};

constexpr char unified(char c) {
    return c == '\\' ? '/' : c;
}

// Has to fold separators just as NameKeyEqual does: "a\b" and "a/b" compare equal, so they must
// hash alike or the map would miss the repeat.
struct NameKeyHash {
    std::size_t operator()(const NameKey& key) const {
        std::size_t hash = 14695981039346656037ULL; // FNV-1a
        for (const char c : key.name) {
            hash = (hash ^ static_cast<unsigned char>(unified(c))) * 1099511628211ULL;
        }
        return hash ^ static_cast<std::size_t>(key.list);
    }
};

struct NameKeyEqual {
    bool operator()(const NameKey& a, const NameKey& b) const {
        // Folding swaps one byte for one byte, so names of different lengths can never give the
        // same path.
        if (a.list != b.list || a.name.size() != b.name.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.name.size(); ++i) {
            if (unified(a.name[i]) != unified(b.name[i])) {
                return false;
            }
        }
        return true;
    }
};

// The tree the entries would make, for --list-only: what the file system
// would tell about clashes between them.
class PlannedTree {
  public:
    // Records nothing until both checks have passed, so an entry that clashes leaves no folders
    // behind to clash with later ones.
    ExtractionTree::Result add(std::string_view path) {
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             slash = path.find('/', slash + 1)) {
            // With "Files/a" planned as a file, "Files/a/b" stops at slash 7, and that end makes
            // the message name "Files/a" rather than the whole path.
            if (files_.contains(path.substr(0, slash))) {
                return {ExtractionTree::Outcome::NotAFolder, slash, 0};
            }
        }
        // The opposite order: "Files/a/b" came first and made "Files/a" a folder, so it cannot
        // become a file now.
        if (folders_.contains(path)) {
            return {ExtractionTree::Outcome::IsAFolder, path.size(), 0};
        }
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             slash = path.find('/', slash + 1)) {
            folders_.emplace(path.substr(0, slash));
        }
        // A path planned twice would pass unnoticed here; extract() filters repeats through seen_
        // before it calls this.
        files_.emplace(path);
        return {ExtractionTree::Outcome::Written, path.size(), 0};
    }

  private:
    std::unordered_set<std::string, StringHash, std::equal_to<>> files_;
    std::unordered_set<std::string, StringHash, std::equal_to<>> folders_;
};

class Extraction {
  public:
    Extraction(const ProjectIndex& entries, const ExtractOptions& options, std::ostream& out,
               std::ostream& err)
        : entries_(entries), options_(options), out_(out), err_(err) {}

    int run() {
        if (!options_.listOnly) {
            std::error_code ignored; // opening it tells
            std::filesystem::create_directories(options_.directory, ignored);
            int error = 0;
            // Filled only when files are to be written; extract() takes an empty tree_ as the sign
            // to plan instead.
            tree_.emplace(options_.directory, error);
            if (!tree_->valid()) {
                writeError(options_.directory, error);
                return kYrtcatWriteError;
            }
        }
        seen_.reserve(entries_.size());
        for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
            if (!extract(entry)) {
                return kYrtcatWriteError;
            }
        }
        // When both kinds of skip occurred, the refused name decides the status.
        if (refused_) {
            return kYrtcatRefusedName;
        }
        return undecodable_ ? kYrtcatUndecodable : kYrtcatSuccess;
    }

  private:
    // False after a write error.
    bool extract(std::size_t entry) {
        const std::string_view name = entries_.name(entry);
        const FileList list = entries_.list(entry);
        if (const std::string_view why = refuseEntryName(name); !why.empty()) {
            skip(name) << why << '\n';
            refused_ = true;
            return true;
        }
        // The entry claims its path before its content is decoded, so a later repeat is skipped
        // even if this one turns out to be undecodable. When the key is already there, first still
        // points at the earlier entry.
        const auto [first, fresh] = seen_.try_emplace(NameKey{list, name}, entry);
        if (!fresh) {
            // If entry 0 is "a\b", a later "a\b" is the same name and leaves the status alone,
            // while "a/b" is another name for the same path and counts as refused.
            const bool sameName = entries_.name(first->second) == name;
            skip(name) << (sameName ? "the same name as entry " : "the same path as entry ")
                       << first->second << '\n';
            refused_ = refused_ || !sameName;
            return true;
        }
        path_.clear();
        appendEntryPath(path_, list, name);
        // Decoded before the tree is touched, so an undecodable entry creates neither file nor
        // folder. Empty content is a value too and is written as an empty file.
        const std::optional<std::string> bytes = sourceContent(entries_.source(entry));
        if (!bytes) {
            skip(name) << "no valid Base64\n";
            undecodable_ = true;
            return true;
        }
        const ExtractionTree::Result result =
            tree_ ? tree_->write(path_, *bytes, options_.replace) : planned_.add(path_);
        return report(name, result);
    }

    // Reads path_, which extract() must have filled for this same entry. False only for
    // Outcome::Failed, which stops the run.
    bool report(std::string_view name, const ExtractionTree::Result& result) {
        using Outcome = ExtractionTree::Outcome;
        // result.end cuts the path at the part that caused the outcome, which may be a folder
        // above the entry.
        const std::string where = escapeForTerminal(std::string_view(path_).substr(0, result.end));
        switch (result.outcome) {
        case Outcome::Written:
            if (options_.listOnly) {
                // Shown as every path is. The name check keeps control
                // characters out and the reader ill-formed UTF-8, so today
                // this changes nothing; it keeps either from being relied on.
                out_ << escapeForTerminal(path_) << '\n';
            }
            return true;
        case Outcome::NotAFolder:
            skip(name) << '"' << where << "\" is a file, not a folder\n";
            break;
        case Outcome::SymbolicLink:
            skip(name) << '"' << where << "\" is a symbolic link\n";
            break;
        case Outcome::IsAFolder:
            skip(name) << '"' << where << "\" is a folder\n";
            break;
        case Outcome::Exists:
            skip(name) << '"' << where << "\" exists (--force replaces it)\n";
            break;
        case Outcome::Failed:
            writeError(options_.directory + "/" + std::string(path_, 0, result.end), result.error);
            return false;
        }
        // The clashes that break out of the switch all land here: the entry is skipped, the status
        // remembers it, and the run goes on.
        refused_ = true;
        return true;
    }

    // Leaves the line open: the caller adds the reason and the line feed.
    std::ostream& skip(std::string_view name) {
        return err_ << "yrtcat: skipped \"" << escapeForTerminal(name) << "\": ";
    }

    void writeError(const std::string& path, int error) {
        err_ << "yrtcat: write error: " << escapeForTerminal(path) << ": " << std::strerror(error)
             << '\n';
    }

    const ProjectIndex& entries_;
    const ExtractOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    std::optional<ExtractionTree> tree_;
    PlannedTree planned_;
    std::unordered_map<NameKey, std::size_t, NameKeyHash, NameKeyEqual> seen_;
    // One buffer for all entries, cleared before each path is built.
    std::string path_;
    bool refused_ = false;
    bool undecodable_ = false;
};

} // namespace

int extractProject(const ProjectIndex& entries, const ExtractOptions& options, std::ostream& out,
                   std::ostream& err) {
    return Extraction(entries, options, out, err).run();
}

} // namespace yrt
