#pragma once

#include "secure/secret_string.h"

#include <string_view>

// The autofill script called with the session's origin, the user name and the password, each as a
// JavaScript string literal, so that any text reaches the page as it is.
SecretString autofill_call(std::string_view origin, std::string_view user, std::string_view password);

// A double-quoted literal: quotation mark, backslash and control characters escaped. Appended to out,
// whose capacity the caller has made large enough that it never moves.
void append_js_string(std::string& out, std::string_view text);
