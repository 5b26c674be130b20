/*
 * Resolves a request address to a table entry and builds the whole response. The address is
 * reduced to a path, several candidate keys are tried in turn, and the first hit is served. HTML
 * is edited on the way out: nonces go into the page and, together with the table's digests, into
 * the policy header, so page and header belong to the same response.
 */
#include "shell/assets/serve_asset.h"

#include "shell/assets/content_type.h"
#include "shell/assets/csp_policy.h"
#include "shell/config/app_config.h"
#include "text/unicode_text.h"
#include "url/percent_encode.h"

#include <sodium.h>

namespace {

// The request path without origin, query, fragment and one trailing "/", percent-decoded.
std::string request_path(std::string_view uri)
{
    // Cut before decoding, so an encoded "%3F" stays part of the path instead of starting a query.
    uri = uri.substr(0, uri.find_first_of("?#"));
    if (!uri.starts_with(app_origin))
        return "index.html";
    uri.remove_prefix(app_origin.size());
    // Without this check, a longer host name that merely begins with the app origin would pass.
    if (!uri.empty() && !uri.starts_with('/'))
        return "index.html";
    if (uri.ends_with('/'))
        uri.remove_suffix(1);
    std::string path = lossy_utf8(percent_decode(uri));
    if (path.empty())
        return "index.html";
    if (path.starts_with('/'))
        path.erase(0, 1);
    return path;
}

// Replaces every placeholder by its own fresh nonce and returns the nonces.
std::vector<std::string> fill_nonces(std::string& page, std::string_view placeholder)
{
    std::vector<std::string> nonces;
    // The search resumes behind the nonce just inserted, whose length differs from the
    // placeholder's.
    for (std::size_t at = page.find(placeholder); at != std::string::npos;
         at = page.find(placeholder, at + nonces.back().size())) {
        std::uint64_t number = 0;
        // Comes from libsodium's secure generator. The number is written in decimal, so it needs
        // no escaping in the page or the header.
        randombytes_buf(&number, sizeof number);
        nonces.push_back(std::to_string(number));
        page.replace(at, placeholder.size(), nonces.back());
    }
    return nonces;
}

std::vector<std::string> digests_of(std::vector<CspDigest> const& digests, CspDigest::Kind kind)
{
    std::vector<std::string> sources;
    for (auto const& digest : digests) {
        if (digest.kind == kind)
            sources.push_back(digest.source);
    }
    return sources;
}

} // namespace

AssetResponse serve_asset(
    AssetTable const& table, std::string_view policy, std::string_view uri, std::string_view window_origin)
{
    std::string path = request_path(uri);
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string key;
    // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html". The
    // error below is therefore reached only when "/index.html" can't be served either.
    for (std::string candidate : { path, path + ".html", path + "/index.html", std::string("index.html") }) {
        key = asset_path(candidate);
        bytes = asset_get(table, key);
        if (bytes)
            break;
    }
    std::pair<std::string, std::string> allow_origin { "Access-Control-Allow-Origin",
        std::string(window_origin) };
    if (!bytes) {
        std::string text = "asset not found: " + path;
        return AssetResponse { 400, "text/plain", { allow_origin },
            std::vector<std::uint8_t>(text.begin(), text.end()) };
    }

    // Takes the requested path, not the key that was found. If "app.js" falls back to an index
    // page opening with a doctype, the signature still makes it "text/html".
    std::string content_type = asset_content_type(*bytes, path);
    if (!key.ends_with(".html"))
        return AssetResponse { 200, std::move(content_type), { allow_origin }, std::move(*bytes) };

    std::string page
        = lossy_utf8(std::string_view(reinterpret_cast<char const*>(bytes->data()), bytes->size()));
    std::vector<CspDigest> digests = asset_csp_digests(table, key);
    CspPolicy csp = csp_parse(policy);
    // fill_nonces changes the page in place, so both calls must come before the page is copied
    // into the body.
    csp_add_sources(csp, "script-src", fill_nonces(page, script_nonce_placeholder),
        digests_of(digests, CspDigest::Kind::Script));
    csp_add_sources(csp, "style-src", fill_nonces(page, style_nonce_placeholder),
        digests_of(digests, CspDigest::Kind::Style));
    return AssetResponse { 200, std::move(content_type),
        { allow_origin, { "Content-Security-Policy", csp_serialize(csp) } },
        std::vector<std::uint8_t>(page.begin(), page.end()) };
}
