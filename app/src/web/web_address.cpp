/*
 * Turns user-entered addresses and stored hosts into parsed URLs, and session ids into view labels
 * made of plain ASCII.
 */
#include "web/web_address.h"

#include "text/unicode_text.h"

#include <fmt/format.h>

std::expected<Url, CommandError> normalize_web_url(std::string_view text)
{
    std::string_view const trimmed = trim_white_space(text);
    std::string const address = trimmed.find("://") == std::string_view::npos
        ? fmt::format("http://{}", trimmed)
        : std::string(trimmed);
    auto url = parse_url(address);
    if (!url)
        return std::unexpected(CommandError::message(fmt::format("Ungültige Adresse: {}", trimmed)));
    return std::move(*url);
}

std::expected<Url, CommandError> web_page_address(std::string_view host, std::optional<std::uint16_t> port)
{
    auto url = normalize_web_url(host);
    // Set after parsing, so the connection's port applies whatever the host text contained.
    if (url && port)
        set_url_port(*url, *port);
    return url;
}

std::string web_view_label(std::string_view session_id)
{
    std::string label = "web-";
    // "ab-12_c" gives "web-ab12c".
    for (char c : session_id)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            label += c;
    return label;
}
