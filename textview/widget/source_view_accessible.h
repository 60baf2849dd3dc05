#pragma once

namespace yrt {

// Makes every SourceView known to screen readers as an editable text: its
// text, the caret and the selection, the line at the caret, edits made
// through it. Called by the view; the first call installs it.
void installSourceViewAccessibility();

} // namespace yrt
