/*
 * Picks a MIME type for an asset from its leading bytes or, failing that, from the extension in
 * its path. The signature check knows a few formats and gives nothing for the rest, whereas the
 * extension lookup always has an answer, so the caller never sees an empty type.
 */
#include "shell/assets/content_type.h"

#include "text/ascii_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// The cast matters where char is signed: the byte 0x89 of the PNG signature would compare as -119
// instead of 137 and never match.
bool starts_with(std::span<std::uint8_t const> bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), bytes.begin(),
            [](char a, std::uint8_t b) { return static_cast<unsigned char>(a) == b; });
}

// Lowers only the text, so the prefix must already be in lower case.
bool starts_with_no_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
        && std::equal(
            prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return ascii_lower(b) == a; });
}

bool looks_like_html(std::span<std::uint8_t const> bytes)
{
    std::string_view text(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    // The byte order mark is dropped before the blanks because it can only stand at the very
    // start.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // Empty or all-blank content isn't taken for HTML here; its extension decides.
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return false;
    text.remove_prefix(first);
    constexpr std::array openers { "<!doctype html", "<html", "<head", "<body" };
    return std::ranges::any_of(
        openers, [&](std::string_view opener) { return starts_with_no_case(text, opener); });
}

std::optional<std::string_view> type_by_signature(std::span<std::uint8_t const> bytes)
{
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n"))
        return "image/png";
    // Both WOFF versions are served under the same type.
    if (starts_with(bytes, "wOFF") || starts_with(bytes, "wOF2"))
        return "application/font-woff";
    if (looks_like_html(bytes))
        return "text/html";
    return std::nullopt;
}

std::string_view type_by_extension(std::string_view path)
{
    // Everything after the last dot counts, so "app.min.js" gives "js". A path without a dot is
    // looked up whole: "index" isn't in the table and ends up as "text/html". The comparison is
    // case-sensitive.
    auto dot = path.rfind('.');
    std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
    constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types { {
        { "css", "text/css" },
        { "less", "text/css" },
        { "sass", "text/css" },
        { "styl", "text/css" },
        { "csv", "text/csv" },
        { "html", "text/html" },
        { "ico", "image/vnd.microsoft.icon" },
        { "js", "text/javascript" },
        { "mjs", "text/javascript" },
        { "json", "application/json" },
        { "jsonld", "application/ld+json" },
        { "mp4", "video/mp4" },
        { "bin", "application/octet-stream" },
        { "rtf", "application/rtf" },
        { "svg", "image/svg+xml" },
        { "txt", "text/plain" },
    } };
    auto match = std::ranges::find(types, extension, &std::pair<std::string_view, std::string_view>::first);
    return match == types.end() ? "text/html" : match->second;
}

} // namespace

std::string asset_content_type(std::span<std::uint8_t const> bytes, std::string_view request_path)
{
    // An ".svg" path is typed by its name alone, whatever its bytes look like.
    if (!request_path.ends_with(".svg")) {
        if (auto type = type_by_signature(bytes))
            return std::string(*type);
    }
    return std::string(type_by_extension(request_path));
}
