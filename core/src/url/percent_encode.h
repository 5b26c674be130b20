#pragma once

#include <string>
#include <string_view>

// The URL standard's percent-encode sets, each a superset of the one before it, except that the
// special-query set adds to the query set and the component set is not needed here.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);
std::string percent_decode(std::string_view text);
