/*
 * Splits an XML text into events, one for each call of next(), which looks at the character at
 * m_pos and hands "<" to markup(), "&" to reference() and takes anything else as a text run. The
 * parsers move m_pos only on success, so a call after a failure fails again at the same place.
 * Start tags push their name on m_open and end tags pop it. Event texts and open names are views
 * into the input, which has to outlive them.
 */
#include "import/xml_reader.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

bool is_xml_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where a tag name ends: blanks, "/", ">" and "<" cannot be part of it.
bool ends_name(char c)
{
    return is_xml_space(c) || c == '/' || c == '>' || c == '<';
}

} // namespace

CoreError XmlReader::failure(std::size_t at, std::string_view what) const
{
    auto const line = 1 + std::count(m_text.begin(), m_text.begin() + std::min(at, m_text.size()), '\n');
    return CoreError::invalid(fmt::format("Zeile {}: {}", line, what));
}

Result<XmlEvent> XmlReader::next()
{
    if (m_pos >= m_text.size())
        return XmlEvent { XmlEventKind::End, {} };
    char const c = m_text[m_pos];
    if (c == '<')
        return markup();
    if (c == '&')
        return reference();
    // min() turns npos into the text size when no markup follows. The character at m_pos is
    // neither "<" nor "&" here, so the run is never empty and the position advances.
    auto const end = std::min(m_text.find_first_of("<&", m_pos), m_text.size());
    XmlEvent event { XmlEventKind::Text, m_text.substr(m_pos, end - m_pos) };
    m_pos = end;
    return event;
}

Result<XmlEvent> XmlReader::markup()
{
    auto const rest = m_text.substr(m_pos);
    if (rest.starts_with("<!--"))
        return until("<!--", "-->", XmlEventKind::Comment, "Kommentar ohne Ende „-->“");
    if (rest.starts_with("<![CDATA["))
        return until("<![CDATA[", "]]>", XmlEventKind::CData, "CDATA-Abschnitt ohne Ende „]]>“");
    if (rest.starts_with("<!DOCTYPE"))
        return doctype();
    if (rest.starts_with("<?"))
        return until(
            "<?", "?>", XmlEventKind::ProcessingInstruction, "Verarbeitungsanweisung ohne Ende „?>“");
    if (rest.starts_with("</"))
        return end_tag();
    // Has to come after the comment, CDATA and DOCTYPE tests, which share this prefix. Those match
    // case, so "<!doctype" ends here.
    if (rest.starts_with("<!"))
        return std::unexpected(failure(m_pos, "unbekannte Deklaration nach „<!“"));
    return start_tag();
}

Result<XmlEvent> XmlReader::start_tag()
{
    auto const open = m_pos;
    std::size_t i = m_pos + 1;
    while (i < m_text.size() && !ends_name(m_text[i]))
        ++i;
    auto const name = m_text.substr(open + 1, i - open - 1);
    if (name.empty())
        return std::unexpected(failure(open, i < m_text.size() ? "Tag ohne Namen" : "Tag ohne Ende „>“"));

    // Attributes are passed over unread; only quotes matter, so that a ">" inside a value stays there.
    bool slash_last = false;
    while (i < m_text.size()) {
        char const c = m_text[i];
        if (c == '>') {
            m_pos = i + 1;
            if (slash_last)
                return XmlEvent { XmlEventKind::EmptyTag, name };
            m_open.push_back(name);
            return XmlEvent { XmlEventKind::StartTag, name };
        }
        if (c == '<')
            return std::unexpected(failure(i, fmt::format("„<“ im Tag <{}>", name)));
        if (c == '"' || c == '\'') {
            auto const close = m_text.find(c, i + 1);
            // An unclosed quote would swallow the rest of the text, so it counts as a tag without
            // an end, reported where the tag opens.
            if (close == std::string_view::npos)
                break;
            i = close + 1;
            slash_last = false;
            continue;
        }
        // Only a slash directly before ">" makes an empty tag. In "<br/>" the name stops at "/",
        // which sets the flag; in "<br/ >" the blank clears it again, so the element is pushed as
        // open.
        slash_last = c == '/';
        ++i;
    }
    return std::unexpected(failure(open, fmt::format("Tag <{}> ohne Ende „>“", name)));
}

Result<XmlEvent> XmlReader::end_tag()
{
    auto const open = m_pos;
    std::size_t i = m_pos + 2;
    while (i < m_text.size() && !ends_name(m_text[i]))
        ++i;
    auto const name = m_text.substr(open + 2, i - open - 2);
    while (i < m_text.size() && is_xml_space(m_text[i]))
        ++i;
    if (i >= m_text.size())
        return std::unexpected(failure(open, fmt::format("End-Tag </{}> ohne Ende „>“", name)));
    if (name.empty() || m_text[i] != '>')
        return std::unexpected(failure(open, fmt::format("ungültiges End-Tag </{}", name)));
    if (m_open.empty())
        return std::unexpected(failure(open, fmt::format("End-Tag </{}> ohne offenes Element", name)));
    // Names are compared byte for byte, so "<A></a>" fails, and only the innermost open element
    // can be closed.
    if (m_open.back() != name)
        return std::unexpected(
            failure(open, fmt::format("End-Tag </{}> passt nicht zu <{}>", name, m_open.back())));
    m_open.pop_back();
    m_pos = i + 1;
    return XmlEvent { XmlEventKind::EndTag, name };
}

Result<XmlEvent> XmlReader::reference()
{
    std::size_t i = m_pos + 1;
    while (i < m_text.size()) {
        char const c = m_text[i];
        // Stopping at blanks, "<" and "&" keeps a bare "&" from reaching a later ";": "a & b;"
        // fails at the blank.
        if (c == ';' || c == '<' || c == '&' || is_xml_space(c))
            break;
        ++i;
    }
    if (i >= m_text.size() || m_text[i] != ';' || i == m_pos + 1)
        return std::unexpected(failure(m_pos, "„&“ ohne Verweis der Form „&Name;“"));
    // For "&#x41;" at position 0 the loop stops with i = 5; the text is the four characters "#x41"
    // and m_pos becomes 6.
    XmlEvent event { XmlEventKind::Reference, m_text.substr(m_pos + 1, i - m_pos - 1) };
    m_pos = i + 1;
    return event;
}

Result<XmlEvent> XmlReader::until(
    std::string_view opener, std::string_view closer, XmlEventKind kind, char const* what)
{
    // Searching behind the opener keeps "<!-->" from closing itself with its own dashes.
    auto const from = m_pos + opener.size();
    auto const close = m_text.find(closer, from);
    if (close == std::string_view::npos)
        return std::unexpected(failure(m_pos, what));
    XmlEvent event { kind, m_text.substr(from, close - from) };
    m_pos = close + closer.size();
    return event;
}

// Skipped whole: the internal subset with its literals, comments and instructions included, so that
// a ">" inside any of them does not end the declaration. Nothing in it is ever acted upon.
Result<XmlEvent> XmlReader::doctype()
{
    auto const open = m_pos;
    bool in_subset = false;
    std::size_t i = m_pos + 9;
    auto const skip_past = [&](std::string_view closer, std::size_t from) {
        auto const at = m_text.find(closer, from);
        // A missing closer yields the text size, which ends the loop below and leads to the
        // failure after it.
        return at == std::string_view::npos ? m_text.size() : at + closer.size();
    };
    while (i < m_text.size()) {
        char const c = m_text[i];
        if (c == '"' || c == '\'') {
            auto const close = m_text.find(c, i + 1);
            i = close == std::string_view::npos ? m_text.size() : close + 1;
        } else if (in_subset && m_text.substr(i).starts_with("<!--")) {
            // Jumping over the whole comment also keeps an apostrophe in it from being taken for
            // the start of a literal.
            i = skip_past("-->", i + 4);
        } else if (in_subset && m_text.substr(i).starts_with("<?")) {
            i = skip_past("?>", i + 2);
        } else if (c == '[' && !in_subset) {
            in_subset = true;
            ++i;
        } else if (c == ']' && in_subset) {
            in_subset = false;
            ++i;
        } else if (c == '>' && !in_subset) {
            m_pos = i + 1;
            // The text is the whole declaration with its delimiters, unlike the events from
            // until(), which drop them.
            return XmlEvent { XmlEventKind::DocType, m_text.substr(open, i + 1 - open) };
        } else {
            ++i;
        }
    }
    return std::unexpected(failure(open, "Dokumenttyp-Deklaration ohne Ende „>“"));
}
