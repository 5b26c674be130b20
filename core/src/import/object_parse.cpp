/*
 * Turns the document text into a flat list of objects in one pass over the reader's events.
 * Children of the root become objects and their child elements become properties, with the nesting
 * depth deciding what an event means. Text, CDATA and references gather in the open object's
 * buffer, and the object joins the list at its end tag. The caps are checked as events arrive, so
 * an oversized document fails before the rest is read.
 */
#include "import/royal_import.h"

#include "import/xml_reader.h"

#include <charconv>
#include <fmt/format.h>

namespace {

// Cuts at the first colon only: "a:b:c" gives "b:c". The result views the argument's memory.
std::string_view local_name(std::string_view tag)
{
    auto const colon = tag.find(':');
    return colon == std::string_view::npos ? tag : tag.substr(colon + 1);
}

// A character number: an optional "+", then digits of the base, fitting 32 bits.
std::optional<std::uint32_t> parse_number(std::string_view digits, int base)
{
    // std::from_chars accepts no plus sign itself. One is removed, so "++5" still fails.
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // A value beyond 32 bits sets the error; a foreign character, as in "12a", stops the parse
    // before the end.
    if (error != std::errc {} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// Relies on the caller having excluded surrogates and values above 0x10FFFF. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void append_utf8(RoyalProperties& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.append(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.append(static_cast<char>(0xC0 | cp >> 6));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(static_cast<char>(0xE0 | cp >> 12));
        out.append(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | cp >> 18));
        out.append(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Only the five predefined entities and character numbers expand; every other name adds nothing,
// whatever a document type declaration may have said about it.
void append_reference(RoyalProperties& out, std::string_view name)
{
    if (name == "amp")
        out.append('&');
    else if (name == "lt")
        out.append('<');
    else if (name == "gt")
        out.append('>');
    else if (name == "quot")
        out.append('"');
    else if (name == "apos")
        out.append('\'');
    if (!name.starts_with('#'))
        return;
    // Only a lower-case "x" selects base 16; "#X41" is tried as decimal, fails at the "X" and adds
    // nothing.
    auto const hex = name.starts_with("#x");
    auto const number = parse_number(name.substr(hex ? 2 : 1), hex ? 16 : 10);
    if (!number || *number > 0x10FFFF || (*number >= 0xD800 && *number <= 0xDFFF))
        return;
    append_utf8(out, *number);
}

CoreError beyond(std::string_view text)
{
    return CoreError::invalid(std::string(text));
}

} // namespace

Result<std::vector<RoyalObject>> parse_royal_objects(std::string_view text)
{
    XmlReader reader(text);
    std::vector<RoyalObject> objects;
    std::optional<RoyalObject> object;
    // Whether a property element is open; its value is collected in the open object's buffer.
    bool property = false;
    // Elements open before the current event: 1 inside the root, 2 inside an object, 3 inside a
    // property.
    std::size_t depth = 0;
    std::size_t elements = 0;
    std::size_t properties = 0;

    for (;;) {
        auto event = reader.next();
        if (!event)
            return std::unexpected(CoreError::invalid(fmt::format("XML: {}", event.error().detail())));
        bool const element = event->kind == XmlEventKind::StartTag || event->kind == XmlEventKind::EmptyTag;
        if (element && ++elements > royal_max_elements)
            return std::unexpected(beyond(royal_too_many_elements_text));
        // The list holds closed objects only, so the one now starting is added to the count.
        if (element && depth == 1 && objects.size() + 1 > royal_max_objects)
            return std::unexpected(beyond(royal_too_many_objects_text));
        switch (event->kind) {
        case XmlEventKind::StartTag:
            if (depth == royal_max_depth)
                return std::unexpected(beyond(royal_too_deep_text));
            if (depth == 1) {
                object.emplace();
                object->name = local_name(event->text);
                if (!objects.empty())
                    object->properties.reserve_like(objects.back().properties);
            } else if (depth == 2 && object) {
                // Counted across the whole document, not per object.
                if (++properties > royal_max_properties)
                    return std::unexpected(beyond(royal_too_many_properties_text));
                object->properties.open(local_name(event->text));
                property = true;
            }
            ++depth;
            break;
        case XmlEventKind::EndTag:
            // The closing element is still counted in the depth here, so 2 means an object's own
            // end tag and 3 a property's.
            if (depth == 2 && object) {
                objects.push_back(std::move(*object));
                object.reset();
            } else if (depth == 3 && property) {
                object->properties.close();
                property = false;
            }
            if (depth > 0)
                --depth;
            break;
        case XmlEventKind::EmptyTag:
            // An empty tag opens nothing, so the depth stays. At depth 2 it stores no property,
            // whereas a start and end tag pair stores an empty value.
            if (depth == 1)
                objects.push_back(RoyalObject { std::string(local_name(event->text)), {} });
            break;
        case XmlEventKind::Text:
        case XmlEventKind::CData:
            // Text in deeper elements is left out: "x<b>y</b>z" in a property collects "xz".
            if (depth == 3 && property)
                object->properties.append(event->text);
            break;
        case XmlEventKind::Reference:
            if (depth == 3 && property)
                append_reference(object->properties, event->text);
            break;
        case XmlEventKind::Comment:
        case XmlEventKind::ProcessingInstruction:
        case XmlEventKind::DocType:
            break;
        case XmlEventKind::End:
            return objects;
        }
    }
}
