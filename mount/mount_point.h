#pragma once

#include <string>

namespace yrt {

// Why a folder cannot take a mount: it is missing or no folder, it holds
// anything, or something is mounted on it already. Empty when it can.
std::string refuseMountPoint(const std::string& folder);

} // namespace yrt
