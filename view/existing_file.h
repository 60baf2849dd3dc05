#pragma once

#include <QString>

namespace yrt {

// Whether a text names an existing file, the rule that decides whether the
// file-name edit loads anything: stat, following links, must find a regular
// file. A folder, a missing path, a broken link and the empty text fail, and
// so do FIFOs, sockets and devices (reading one would block the window or
// never end). When stat fails for another reason than a missing entry or a
// bad name, a search of the folder decides: the name passes when the folder
// lists it as something other than a folder.
bool namesExistingFile(const QString& text);

// Whether a text names an existing folder.
bool namesExistingFolder(const QString& text);

// What the open dialog proposes for the edit's text: a text that names an
// existing folder gets a "/" at its end unless it has one; any other text is
// taken as it is.
QString browseProposal(const QString& text);

} // namespace yrt
