/*
 * Turns text into a Url and back, and derives ports and origins from it. parse_url cleans the
 * input, takes the scheme, cuts off fragment and query, and then goes one of four ways: file,
 * authority, rooted path or opaque path. The helpers fill the same Url step by step; when one
 * reports failure, parse_url returns none and the half-filled value is dropped. The scheme has to
 * be set before they run, since drive letters and default ports depend on it. Parts are encoded
 * while parsing, so serialising only joins them.
 */
#include "url/url.h"

#include "text/ascii_text.h"
#include "url/percent_encode.h"
#include "url/url_host.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

struct SpecialScheme {
    std::string_view name;
    // None for file, which is special but has no default port.
    std::optional<std::uint16_t> port;
};

constexpr std::array<SpecialScheme, 6> special_schemes { {
    { "ftp", 21 },
    { "file", std::nullopt },
    { "http", 80 },
    { "https", 443 },
    { "ws", 80 },
    { "wss", 443 },
} };

bool is_special(std::string_view scheme)
{
    return std::ranges::any_of(special_schemes, [&](auto const& s) { return s.name == scheme; });
}

bool is_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Leading and trailing C0 controls and spaces go, tabs and newlines anywhere.
std::string clean_input(std::string_view input)
{
    auto const is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    // Trimming comes before the removal of tabs and newlines, and covers every byte up to 0x20,
    // NUL included.
    while (!input.empty() && is_c0_or_space(input.front()))
        input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back()))
        input.remove_suffix(1);
    std::string out;
    out.reserve(input.size());
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    return out;
}

bool is_single_dot(std::string_view segment)
{
    return segment == "." || segment == "%2e" || segment == "%2E";
}

// Compares the segment after path encoding, which leaves '.' and '%' alone, so the escaped
// spellings arrive as they were written. The size limits, 2 for ".." and 6 for "%2e%2e", spare
// other segments the lowered copy.
bool is_double_dot(std::string_view segment)
{
    if (segment.size() < 2 || segment.size() > 6)
        return false;
    auto const lower = ascii_lower(segment);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// With normalized set, only "C:" counts; otherwise "C|" does as well, the spelling that parse_path
// rewrites to "C:".
bool is_windows_drive_letter(std::string_view segment, bool normalized)
{
    return segment.size() == 2 && is_alpha(segment[0])
        && (segment[1] == ':' || (!normalized && segment[1] == '|'));
}

void shorten_path(Url& url)
{
    if (url.path.empty())
        return;
    if (url.scheme == "file" && url.path.size() == 1 && is_windows_drive_letter(url.path[0], true))
        return;
    url.path.pop_back();
}

// Path segments up to the query or fragment, with "." and ".." resolved.
void parse_path(Url& url, std::string_view text, bool special)
{
    auto const is_separator = [&](char c) { return c == '/' || (special && c == '\\'); };
    // The separator before the first segment is not part of it; left in place, it would yield an
    // extra empty segment. A special URL may come here with no text at all and then gets one empty
    // segment, serialised as "/".
    if (special && !text.empty() && is_separator(text.front()))
        text.remove_prefix(1);
    else if (!special && !text.empty() && text.front() == '/')
        text.remove_prefix(1);
    for (;;) {
        std::size_t end = 0;
        while (end < text.size() && !is_separator(text[end]))
            ++end;
        std::string segment;
        append_percent_encoded(segment, text.substr(0, end), EncodeSet::Path);
        bool const last = end == text.size();
        if (is_double_dot(segment)) {
            shorten_path(url);
            // A dot segment at the end still names a directory, so an empty segment keeps the
            // trailing slash: "/a/b/.." gives "a" and "", written "/a/".
            if (last)
                url.path.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last)
                url.path.emplace_back();
        } else {
            // Only the first segment of a file path can be a drive letter, and '|' becomes ':'
            // here so that shorten_path recognises it later.
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(segment, false))
                segment[1] = ':';
            url.path.push_back(std::move(segment));
        }
        if (last)
            return;
        text.remove_prefix(end + 1);
    }
}

// userinfo@host:port; false for a failure.
bool parse_authority(Url& url, std::string_view authority, bool special)
{
    // The last '@' ends the userinfo; earlier ones belong to it and are escaped, so "a@b@host" has
    // the user name "a%40b". The first ':' parts name from password, and later ones become "%3A"
    // in the password.
    if (auto const at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view const userinfo = authority.substr(0, at);
        auto const colon = userinfo.find(':');
        append_percent_encoded(url.username, userinfo.substr(0, colon), EncodeSet::Userinfo);
        if (colon != std::string_view::npos)
            append_percent_encoded(url.password, userinfo.substr(colon + 1), EncodeSet::Userinfo);
        authority.remove_prefix(at + 1);
    }
    std::size_t port_colon = std::string_view::npos;
    bool in_brackets = false;
    // Colons inside brackets belong to an IPv6 address: in "[::1]:8080" only the one after ']'
    // starts the port.
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[')
            in_brackets = true;
        else if (authority[i] == ']')
            in_brackets = false;
        else if (authority[i] == ':' && !in_brackets) {
            port_colon = i;
            break;
        }
    }
    std::string_view const host_text = authority.substr(0, port_colon);
    if (host_text.empty()) {
        if (special || !url.username.empty() || !url.password.empty() || port_colon != std::string_view::npos)
            return false;
        url.host = "";
        return true;
    }
    auto host = parse_url_host(host_text, special);
    if (!host)
        return false;
    url.host = std::move(*host);
    if (port_colon == std::string_view::npos)
        return true;
    std::string_view const digits = authority.substr(port_colon + 1);
    if (digits.empty())
        return true;
    if (!std::ranges::all_of(digits, is_digit))
        return false;
    std::uint32_t port = 0;
    for (char c : digits) {
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so the sum cannot overflow however long the text is, while
        // leading zeros do no harm: "00080" is 80.
        if (port > 65535)
            return false;
    }
    if (default_port(url.scheme) != port)
        url.port = static_cast<std::uint16_t>(port);
    return true;
}

bool parse_file_host(Url& url, std::string_view text)
{
    if (is_windows_drive_letter(text, false))
        return false;
    if (text.empty()) {
        url.host = "";
        return true;
    }
    // The whole text is taken as the host, with no split at '@' or ':'. Both are forbidden in a
    // domain, so a file URL with credentials or a port fails here.
    auto host = parse_url_host(text, true);
    if (!host)
        return false;
    url.host = *host == "localhost" ? "" : std::move(*host);
    return true;
}

} // namespace

// None stands both for file and for a scheme that is not in the table, so the result does not tell
// whether a scheme is special.
std::optional<std::uint16_t> default_port(std::string_view scheme)
{
    for (auto const& s : special_schemes)
        if (s.name == scheme)
            return s.port;
    return std::nullopt;
}

std::optional<Url> parse_url(std::string_view raw)
{
    // The views below point into this string, so it has to live until the parts are copied into
    // the Url.
    std::string const input = clean_input(raw);
    std::string_view rest = input;
    if (rest.empty() || !is_alpha(rest.front()))
        return std::nullopt;
    std::size_t scheme_end = 1;
    while (scheme_end < rest.size()
        && (is_alpha(rest[scheme_end]) || is_digit(rest[scheme_end]) || rest[scheme_end] == '+'
            || rest[scheme_end] == '-' || rest[scheme_end] == '.'))
        ++scheme_end;
    // Without a ':' right after the scheme characters the text is relative, and there is no base
    // to resolve it against.
    if (scheme_end == rest.size() || rest[scheme_end] != ':')
        return std::nullopt;

    Url url;
    url.scheme = ascii_lower(rest.substr(0, scheme_end));
    rest.remove_prefix(scheme_end + 1);
    bool const special = is_special(url.scheme);

    // Fragment and query are cut off first: neither may hold a part before it.
    if (auto const hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment.emplace();
        append_percent_encoded(*url.fragment, rest.substr(hash + 1), EncodeSet::Fragment);
        rest = rest.substr(0, hash);
    }
    if (auto const question = rest.find('?'); question != std::string_view::npos) {
        url.query.emplace();
        append_percent_encoded(
            *url.query, rest.substr(question + 1), special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        rest = rest.substr(0, question);
    }

    auto const is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    if (url.scheme == "file") {
        if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
            rest.remove_prefix(2);
            std::size_t end = 0;
            while (end < rest.size() && !is_slash(rest[end]))
                ++end;
            std::string_view const host = rest.substr(0, end);
            if (is_windows_drive_letter(host, false)) {
                url.host = "";
            } else {
                if (!parse_file_host(url, host))
                    return std::nullopt;
                rest.remove_prefix(end);
            }
        } else {
            // Fewer than two slashes mean no host part: "file:/x" and "file:x" both give the path
            // "x" with an empty host.
            url.host = "";
        }
        parse_path(url, rest, true);
        return url;
    }

    if (special || rest.starts_with("//")) {
        // Special schemes take any number of slashes and backslashes before the authority.
        if (special)
            while (!rest.empty() && is_slash(rest.front()))
                rest.remove_prefix(1);
        else
            rest.remove_prefix(2);
        std::size_t end = 0;
        while (end < rest.size() && !is_slash(rest[end]))
            ++end;
        if (!parse_authority(url, rest.substr(0, end), special))
            return std::nullopt;
        rest.remove_prefix(end);
        if (special || !rest.empty())
            parse_path(url, rest, special);
        return url;
    }

    if (rest.starts_with('/')) {
        parse_path(url, rest, false);
        return url;
    }
    // What is left, such as "mailto:a@b", has no hierarchy: the text stays in one piece, without
    // dot segments or splitting at slashes.
    url.opaque_path = true;
    url.path.emplace_back();
    append_percent_encoded(url.path.front(), rest, EncodeSet::C0Control);
    return url;
}

std::string serialize_url(Url const& url)
{
    std::string out = url.scheme + ':';
    if (url.host) {
        out += "//";
        // A password without a user name still needs the '@' and gives ":secret@".
        if (!url.username.empty() || !url.password.empty()) {
            out += url.username;
            if (!url.password.empty())
                out += ':' + url.password;
            out += '@';
        }
        out += *url.host;
        if (url.port)
            out += ':' + std::to_string(*url.port);
    }
    if (url.opaque_path) {
        out += url.path.empty() ? std::string() : url.path.front();
    } else {
        // Keeps a path that starts with an empty segment from reading as an authority.
        if (!url.host && url.path.size() > 1 && url.path.front().empty())
            out += "/.";
        for (auto const& segment : url.path)
            out += '/' + segment;
    }
    if (url.query)
        out += '?' + *url.query;
    if (url.fragment)
        out += '#' + *url.fragment;
    return out;
}

// Keeps the rule parse_authority follows, that a stored port is never the default one, so equality
// and origins stay comparable after a change.
void set_url_port(Url& url, std::uint16_t port)
{
    if (!url.host || url.host->empty() || url.scheme == "file")
        return;
    if (default_port(url.scheme) == port)
        url.port.reset();
    else
        url.port = port;
}

// Only special schemes other than file have an origin of their own; for the rest the default
// UrlOrigin is returned, which is opaque. The port can be copied as it is, since a default port
// has already been left out.
UrlOrigin url_origin(Url const& url)
{
    if (!is_special(url.scheme) || url.scheme == "file" || !url.host)
        return UrlOrigin {};
    return UrlOrigin { url.scheme, *url.host, url.port, false };
}

std::string serialize_origin(UrlOrigin const& origin)
{
    if (origin.opaque)
        return "null";
    std::string text = origin.scheme + "://" + origin.host;
    if (origin.port)
        text += ':' + std::to_string(*origin.port);
    return text;
}
