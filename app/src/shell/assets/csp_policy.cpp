/*
 * Splits a policy text into directives, lets sources be added to one of them, and writes the
 * result back as text. Directive order survives the round trip, but blanks are normalised and
 * empty directives disappear.
 */
#include "shell/assets/csp_policy.h"

#include <algorithm>

namespace {

std::vector<std::string> split_blank(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string_view::npos) {
        // npos is the largest size_t, so the minimum turns "not found" into the end of the text.
        std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
        words.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

} // namespace

CspPolicy csp_parse(std::string_view text)
{
    CspPolicy policy;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = std::min(text.find(';', start), text.size());
        std::vector<std::string> words = split_blank(text.substr(start, end - start));
        start = end + 1;
        // Drops empty pieces: "img-src *; ;" yields the single directive "img-src".
        if (words.empty())
            continue;
        std::string name = words.front();
        words.erase(words.begin());
        policy.emplace_back(std::move(name), std::move(words));
    }
    return policy;
}

std::string csp_serialize(CspPolicy const& policy)
{
    std::string text;
    for (auto const& [name, sources] : policy) {
        if (!text.empty())
            text += "; ";
        text += name;
        for (auto const& source : sources)
            text += ' ' + source;
    }
    return text;
}

void csp_add_sources(CspPolicy& policy, std::string_view directive, std::vector<std::string> const& nonces,
    std::vector<std::string> const& digests)
{
    // Creating the directive with nothing to add would end the browser's fallback to default-src
    // and change what the page may load.
    if (nonces.empty() && digests.empty())
        return;
    auto entry = std::ranges::find(policy, directive, &CspPolicy::value_type::first);
    // emplace may reallocate the policy, so its returned iterator replaces the old one.
    if (entry == policy.end())
        entry = policy.emplace(policy.end(), std::string(directive), std::vector<std::string> {});
    auto& sources = entry->second;
    if (std::ranges::find(sources, "'self'") == sources.end())
        sources.push_back("'self'");
    for (auto const& nonce : nonces)
        sources.push_back("'nonce-" + nonce + "'");
    sources.insert(sources.end(), digests.begin(), digests.end());
}
