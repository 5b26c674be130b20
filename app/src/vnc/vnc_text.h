#pragma once

#include <string>
#include <string_view>

// Cut text from the server: UTF-8 when it is valid UTF-8, else Latin-1 (the protocol's own encoding).
std::string cut_text_from_server(std::string_view bytes);
// Cut text for the server: Latin-1 when every character fits, else the UTF-8 bytes unchanged.
std::string cut_text_to_server(std::string_view utf8);
