/*
 * Loads a project file, a mapping of one or a stream into the caller's document, and turns a
 * refusal to open into a failed result. Each loader clears the document, obtains the bytes and
 * hands them to the document's load. The read-ahead path parses while bytes are still arriving,
 * and falls back to one whole read when they did not arrive as told.
 */
#include "xml_reader.h"

#include "file_reader.h"

#include <memory>
#include <optional>
#include <utility>

namespace yrt {

std::shared_ptr<XmlDocument> CreateXMLDoc() {
    return std::make_shared<XmlDocument>();
}

namespace {

LoadResult refused(const OpenRefusal& why) {
    LoadError error;
    error.kind = why.reason == OpenRefusal::Reason::LockedForWriting
                     ? LoadErrorKind::LockedForWriting
                     : LoadErrorKind::CannotOpen;
    error.systemError = why.systemError;
    return LoadResult::failure(std::move(error));
}

} // namespace

LoadResult loadProjectFile(XmlDocument& document, const std::string& path,
                           const std::function<void()>& afterOpening) {
    document.clear();
    OpenRefusal why;
    std::unique_ptr<FileReadAhead> ahead = FileReadAhead::open(path, &why, afterOpening);
    if (!ahead) {
        return refused(why);
    }
    // Stays empty when the parser gives up waiting; a parse that ended still counts only if
    // arrivedAsTold() holds.
    std::optional<LoadResult> loaded;
    try {
        loaded = document.load(ahead->takeBuffer(), {}, ahead.get());
    } catch (const BytesDidNotArrive&) {
        loaded.reset();
    }
    ahead->finish();
    // A failed parse is returned here too, so a malformed file that arrived as told is not read
    // twice.
    if (loaded && ahead->arrivedAsTold()) {
        return std::move(*loaded);
    }
    // Cleared before the possible throw, so a read error leaves the document empty instead of
    // holding what was parsed so far.
    document.clear();
    ahead->throwIfReadFailed();
    // The file changed while it was read: read again, whole, as it is now.
    ahead.reset();
    std::optional<ByteBuffer> bytes = readProjectFile(path, &why);
    if (!bytes) {
        return refused(why);
    }
    return document.load(std::move(*bytes));
}

bool XMLLoadFromFile(XmlDocument& document, const std::string& path,
                     const std::function<void()>& afterOpening) {
    return loadProjectFile(document, path, afterOpening).succeeded();
}

LoadResult loadMappedProjectFile(XmlDocument& document, const std::string& path,
                                 const std::string& changedMessage,
                                 const std::function<void()>& afterMapping) {
    // Cleared first: the mapping it may hold must go before the next one.
    document.clear();
    OpenRefusal why;
    std::optional<ByteBuffer> bytes = mapProjectFile(path, changedMessage, &why, afterMapping);
    if (!bytes) {
        return refused(why);
    }
    return document.load(std::move(*bytes));
}

LoadResult loadProjectStream(XmlDocument& document, int fd, const std::string& name) {
    document.clear();
    return document.load(readStream(fd, name));
}

} // namespace yrt
