#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A Content-Security-Policy as directives in their written order, each its name and sources.
using CspPolicy = std::vector<std::pair<std::string, std::vector<std::string>>>;

CspPolicy csp_parse(std::string_view text);
std::string csp_serialize(CspPolicy const& policy);

// When there is any nonce or digest: makes sure the directive exists and holds 'self', then appends
// one 'nonce-…' source per nonce and the digests after them.
void csp_add_sources(CspPolicy& policy, std::string_view directive, std::vector<std::string> const& nonces,
    std::vector<std::string> const& digests);
