#pragma once

#include <string>
#include <string_view>

// The text in double quotes as the usual debug notation writes it: quotes, backslashes, line breaks,
// tabs and NUL as backslash escapes, the other control characters and DEL as \u{hex}; every other
// byte, UTF-8 included, as it is. Used by the diagnostic form of errors and by the readers' messages.
std::string debug_quote(std::string_view text);
