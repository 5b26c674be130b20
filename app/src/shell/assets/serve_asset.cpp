#include "shell/assets/serve_asset.h"

#include "shell/assets/content_type.h"
#include "shell/assets/csp_policy.h"
#include "shell/config/app_config.h"

#include <sodium.h>

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return bytes;
}

// The length of the valid UTF-8 sequence at the start of text, or 0.
std::size_t utf8_sequence_length(std::string_view text)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    std::size_t length = lead < 0x80   ? 1
        : lead >= 0xC2 && lead <= 0xDF ? 2
        : lead >= 0xE0 && lead <= 0xEF ? 3
        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                       : 0;
    if (length == 0 || text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    }
    // Overlong, surrogate and out-of-range forms.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F)
        || (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) > 0x8F))
        return 0;
    return length;
}

std::string utf8_lossy(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t length = utf8_sequence_length(text);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        out += text.substr(0, length);
        text.remove_prefix(length);
    }
    return out;
}

// The request path without origin, query, fragment and one trailing "/", percent-decoded.
std::string request_path(std::string_view uri)
{
    uri = uri.substr(0, uri.find_first_of("?#"));
    if (!uri.starts_with(app_origin))
        return "index.html";
    uri.remove_prefix(app_origin.size());
    if (!uri.empty() && !uri.starts_with('/'))
        return "index.html";
    if (uri.ends_with('/'))
        uri.remove_suffix(1);
    std::string path = utf8_lossy(percent_decode(uri));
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
    for (std::size_t at = page.find(placeholder); at != std::string::npos;
         at = page.find(placeholder, at + nonces.back().size())) {
        std::uint64_t number = 0;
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

    std::string content_type = asset_content_type(*bytes, path);
    if (!key.ends_with(".html"))
        return AssetResponse { 200, std::move(content_type), { allow_origin }, std::move(*bytes) };

    std::string page
        = utf8_lossy(std::string_view(reinterpret_cast<char const*>(bytes->data()), bytes->size()));
    std::vector<CspDigest> digests = asset_csp_digests(table, key);
    CspPolicy csp = csp_parse(policy);
    csp_add_sources(csp, "script-src", fill_nonces(page, script_nonce_placeholder),
        digests_of(digests, CspDigest::Kind::Script));
    csp_add_sources(csp, "style-src", fill_nonces(page, style_nonce_placeholder),
        digests_of(digests, CspDigest::Kind::Style));
    return AssetResponse { 200, std::move(content_type),
        { allow_origin, { "Content-Security-Policy", csp_serialize(csp) } },
        std::vector<std::uint8_t>(page.begin(), page.end()) };
}
