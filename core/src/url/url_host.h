#pragma once

#include <optional>
#include <string>
#include <string_view>

// Host parsing of the URL standard. input is the host text as it stands in the URL (percent
// escapes included); result the serialised host, or none for a failure.
std::optional<std::string> parse_url_host(std::string_view input, bool special);
