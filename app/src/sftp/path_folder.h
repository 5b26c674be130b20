#pragma once

#include <string>
#include <string_view>

// The folder a path names its file in, as dirname(3) gives it: "." for a bare name, "/" for a name in
// the root. Any thread.
std::string folder_of(std::string_view path);
