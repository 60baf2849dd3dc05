#pragma once

#include <QString>

#include <exception>
#include <utility>

namespace yrt {

// Thrown to end a handler without telling the user anything: the error box
// drops it.
class SilentAbort : public std::exception {
  public:
    [[nodiscard]] const char* what() const noexcept override { return "Operation aborted"; }
};

// The text the error box shows for an error: the innermost nested error's
// message when it has one, else the error's own, with a full stop added when
// the last character sorts after ".".
QString errorBoxText(const std::exception_ptr& error);

// Reports an error that a handler did not handle: releases a mouse grab,
// drops a SilentAbort, shows every other error in a modal box. Never throws.
void showErrorBox(const std::exception_ptr& error) noexcept;

// Every handler of the window runs through this: Qt does not promise that an
// exception survives its frames, so we catch before control goes back to Qt.
template <class Handler> void runHandler(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        showErrorBox(std::current_exception());
    }
}

} // namespace yrt
