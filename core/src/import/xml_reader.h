#pragma once

// A pull reader for the XML of Royal TS documents, written here because no library reads them the
// way the import needs: libxml2's reader fails on a document cut short, on unknown entities such as
// "&nbsp;", on "&#X41;", "&#0;" and "&#+65;", on undeclared prefixes, a second root and unquoted
// attributes, all of which must pass; pugixml fails on cut-short input, keeps unknown entities as text
// and accepts a bare "&", which must fail. This reader expands nothing and reads no DTD or other file:
// references are handed to the caller by name, and a document type declaration is skipped whole.

#include "error/result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class XmlEventKind {
    StartTag,
    EndTag,
    EmptyTag,
    Text,
    CData,
    // `text` is the name between "&" and ";", e.g. "amp" or "#x41".
    Reference,
    Comment,
    ProcessingInstruction,
    DocType,
    End,
};

struct XmlEvent {
    XmlEventKind kind = XmlEventKind::End;
    // The tag name of tags, the content of text, CDATA, comments and instructions, a reference's name.
    std::string_view text {};
};

// Reads one text from start to end. End tags must close the open element of that name; an input that
// ends while elements are open simply ends. Attributes are skipped unread (a quoted value may hold ">").
// Failures are Invalid with a German description and the line, without the "XML: " prefix.
class XmlReader {
public:
    explicit XmlReader(std::string_view text)
        : m_text(text)
    {
    }

    Result<XmlEvent> next();

private:
    Result<XmlEvent> markup();
    Result<XmlEvent> start_tag();
    Result<XmlEvent> end_tag();
    Result<XmlEvent> reference();
    Result<XmlEvent> until(
        std::string_view opener, std::string_view closer, XmlEventKind kind, char const* what);
    Result<XmlEvent> doctype();
    CoreError failure(std::size_t at, std::string_view what) const;

    std::string_view m_text;
    std::size_t m_pos = 0;
    // Names of the open elements; end tags are checked against the last one.
    std::vector<std::string_view> m_open;
};
