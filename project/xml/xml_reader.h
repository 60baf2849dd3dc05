#pragma once

#include "element_text.h"
#include "load_error.h"
#include "xml_document.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace yrt {

// A new, empty document that keeps white space as written.
std::shared_ptr<XmlDocument> CreateXMLDoc();

// Loads the project file at path into the document, replacing what it held.
// Fails when the file cannot be opened for reading or is not a loadable
// project file, with why and where; throws when the file cannot be read
// after it was opened (std::system_error) or memory runs out
// (std::bad_alloc).
//
// The file is read by a thread of its own while it is parsed (see
// FileReadAhead); one that changes its size meanwhile is read again whole.
// afterOpening, when given, runs on that thread once the file is open,
// before its first byte is read (tests change the file there).
LoadResult loadProjectFile(XmlDocument& document, const std::string& path,
                           const std::function<void()>& afterOpening = {});

// Whether loadProjectFile loads the file: the answer a reload goes by.
bool XMLLoadFromFile(XmlDocument& document, const std::string& path,
                     const std::function<void()>& afterOpening = {});

// For a short-lived process that reads a file once, as yrtcat does: loads
// like loadProjectFile, answering alike, but parses the file where it lies,
// in a private mapping, instead of copying it into fresh memory first. The
// document then keeps the file open and its shared locks held until it is
// cleared or destroyed, and while it does, a read of bytes that another
// program cut off the file ends the process with status 1, after writing
// changedMessage, the caller's words for it, to standard error (see
// mapProjectFile). A long-lived program that must outlive such a change, as
// the viewer does, uses loadProjectFile.
//
// afterMapping, when given, runs once the file is mapped (tests change the
// file there).
LoadResult loadMappedProjectFile(XmlDocument& document, const std::string& path,
                                 const std::string& changedMessage,
                                 const std::function<void()>& afterMapping = {});

// Loads what a descriptor that is no regular file gives, read to its end
// into memory of our own (see readStream): standard input, a pipe, a FIFO,
// a terminal. name stands for it in what is thrown.
LoadResult loadProjectStream(XmlDocument& document, int fd, const std::string& name);

} // namespace yrt
