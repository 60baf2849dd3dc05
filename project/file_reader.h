#pragma once

#include "byte_buffer.h"
#include "load_error.h"

#include <functional>
#include <optional>
#include <string>

namespace yrt {

// Reads a whole project file into memory.
//
// Returns nothing when the file cannot be opened for reading: it is missing,
// access is denied, it is not a regular file (after links are followed), or
// another program has it open for writing: a write lock (record, OFD or
// BSD), or, where Linux lets us ask, any open for writing at all. While the file is read we hold a
// shared lock on it, so a cooperating writer sees that we read. The file is
// closed before this returns.
//
// A failure to read after a successful open is no answer of that kind: it is
// thrown as std::system_error.
//
// why, when given, receives the reason for nothing: CannotOpen with errno
// (0 for a file that is no regular file) or LockedForWriting.
std::optional<ByteBuffer> readProjectFile(const std::string& path, LoadError* why = nullptr);

// The same file, opened and refused alike, mapped where it lies instead of
// copied (see MappedFile): the buffer keeps the file open and its shared
// locks held for as long as it lives, and a read of bytes that another
// program cut off the file meanwhile ends the process with changedMessage
// on standard error and status 1. The file's size is taken when it is
// opened: what is appended later is not seen. While another mapped file
// lives, the file is read into memory instead. Throws std::bad_alloc when
// memory or address space runs out, std::system_error when the mapping
// fails otherwise.
//
// afterMapping, when given, runs once the file is mapped (tests change the
// file there).
std::optional<ByteBuffer> mapProjectFile(const std::string& path, const std::string& changedMessage,
                                         LoadError* why = nullptr,
                                         const std::function<void()>& afterMapping = {});

} // namespace yrt
