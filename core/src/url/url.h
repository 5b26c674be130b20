#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An absolute URL as the WHATWG URL standard parses it: the parts the program compares and shows
// (serialisation, port, origin) come out as browsers make them. Our own because Debian 12 offers no
// such parser for C++ and GLib's GUri follows RFC 3986, which differs on hosts, ports and paths.
struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    // Serialised host (domain in ASCII, dotted IPv4, bracketed IPv6, opaque host); none when the URL
    // has no authority.
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    // The segments, or with opaque_path the one text after the scheme.
    std::vector<std::string> path;
    bool opaque_path = false;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool operator==(Url const&) const = default;
};

// Scheme, host and port; an opaque origin equals no origin, itself included.
struct UrlOrigin {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    bool opaque = true;

    bool operator==(UrlOrigin const& other) const
    {
        return !opaque && !other.opaque && scheme == other.scheme && host == other.host && port == other.port;
    }
};

// Parses an absolute URL (there is no base); none when it is not one.
std::optional<Url> parse_url(std::string_view input);
std::string serialize_url(Url const& url);
// Sets the port as the standard's port setter does: a port equal to the scheme's default leaves none,
// and a URL without a host (or with an empty one, or of scheme file) keeps no port.
void set_url_port(Url& url, std::uint16_t port);
UrlOrigin url_origin(Url const& url);
// "scheme://host[:port]", or "null" for an opaque origin (as a page's location.origin reads).
std::string serialize_origin(UrlOrigin const& origin);
// The default port of a special scheme (http 80, https 443, ws 80, wss 443, ftp 21).
std::optional<std::uint16_t> default_port(std::string_view scheme);
