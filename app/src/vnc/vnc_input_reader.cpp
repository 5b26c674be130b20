/*
 * Turns the JSON list of input events into VncInput values, or into the first error met. Each
 * event names its kind by a tag, which tag_index turns into a number and read_tagged into the set
 * of fields to read. An event comes as an object with the tag under "t" or as an array with the
 * tag first; both forms end in the same field tables.
 */
#include "vnc/vnc_input_reader.h"

#include "reader/struct_reader.h"
#include "reader/value_readers.h"

#include <array>
#include <utility>

namespace {

// The position is the number read_tagged switches on, so a new or moved tag needs its case changed
// there.
constexpr std::array<std::string_view, 3> tags { "key", "pointer", "clipboard" };

ReadResult<std::uint8_t> read_u8(nlohmann::json const& value)
{
    if (!value.is_number_integer())
        return std::unexpected(ReaderError::invalid_type(value, "u8"));
    // The JSON parser stores integers from 0 up as unsigned, so a signed one is negative: 255
    // passes, 256 and -1 are invalid values, and 1.0 has already been refused above as a wrong
    // type.
    bool const in_range = value.is_number_unsigned() ? value.get<std::uint64_t>() <= 255 : false;
    if (!in_range)
        return std::unexpected(ReaderError::invalid_value(value, "u8"));
    return static_cast<std::uint8_t>(value.get<std::uint64_t>());
}

constexpr std::array<FieldReader<VncKey>, 2> key_fields { {
    { "key", IfKeyMissing::Fail, IfElementMissing::Fail, read_into<&VncKey::key, read_u32> },
    { "down", IfKeyMissing::Fail, IfElementMissing::Fail, read_into<&VncKey::down, read_bool> },
} };
constexpr std::array<FieldReader<VncPointer>, 3> pointer_fields { {
    { "x", IfKeyMissing::Fail, IfElementMissing::Fail, read_into<&VncPointer::x, read_u16> },
    { "y", IfKeyMissing::Fail, IfElementMissing::Fail, read_into<&VncPointer::y, read_u16> },
    { "buttons", IfKeyMissing::Fail, IfElementMissing::Fail, read_into<&VncPointer::buttons, read_u8> },
} };
constexpr std::array<FieldReader<VncClipboard>, 1> clipboard_fields { {
    { "text", IfKeyMissing::Fail, IfElementMissing::Fail, read_into<&VncClipboard::text, read_string> },
} };

constexpr StructShape<VncKey> key_shape { "VncInput::Key", key_fields };
constexpr StructShape<VncPointer> pointer_shape { "VncInput::Pointer", pointer_fields };
constexpr StructShape<VncClipboard> clipboard_shape { "VncInput::Clipboard", clipboard_fields };

ReadResult<std::size_t> tag_index(nlohmann::json const& tag)
{
    if (!tag.is_string())
        return std::unexpected(ReaderError::invalid_type(tag, "a string"));
    auto const& name = tag.get_ref<std::string const&>();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i] == name)
            return i;
    }
    return std::unexpected(ReaderError::unknown_variant(name, tags));
}

template <typename Record>
ReadResult<VncInput> read_kind(nlohmann::json const& fields, StructShape<Record> const& shape)
{
    return VncInput { TRY(read_struct(fields, shape)) };
}

ReadResult<VncInput> read_tagged(std::size_t index, nlohmann::json const& fields)
{
    switch (index) {
    case 0:
        return read_kind(fields, key_shape);
    case 1:
        return read_kind(fields, pointer_shape);
    // tag_index returns nothing but 0, 1 or 2, so this is the clipboard.
    default:
        return read_kind(fields, clipboard_shape);
    }
}

} // namespace

ReadResult<VncInput> read_vnc_input(nlohmann::json const& value)
{
    if (value.is_object()) {
        auto const tag = value.find("t");
        if (tag == value.end())
            return std::unexpected(ReaderError::missing_field("t"));
        auto const index = TRY(tag_index(*tag));
        // The object goes on whole, with "t" still among its fields.
        return read_tagged(index, value);
    }
    if (value.is_array()) {
        if (value.empty())
            return std::unexpected(ReaderError::invalid_length(0, "tuple variant VncInput"));
        auto const index = TRY(tag_index(value.front()));
        // Without the tag, ["key", 65, true] leaves [65, true], whose values have no names and go
        // by position. A lone tag leaves an empty array.
        nlohmann::json rest(value.begin() + 1, value.end());
        return read_tagged(index, rest);
    }
    return std::unexpected(ReaderError::invalid_type(value, "internally tagged enum VncInput"));
}

ReadResult<std::vector<VncInput>> read_vnc_inputs(nlohmann::json const& value)
{
    if (!value.is_array())
        return std::unexpected(ReaderError::invalid_type(value, "a sequence"));
    std::vector<VncInput> events;
    events.reserve(value.size());
    // One bad event refuses the whole list, including the events read before it; an empty list is
    // valid and gives no events.
    for (auto const& element : value)
        events.push_back(TRY(read_vnc_input(element)));
    return events;
}
