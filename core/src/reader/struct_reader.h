#pragma once

#include "error/result.h"
#include "reader/element_cursor.h"
#include "reader/reader_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A struct reader is declared as data: a table of fields in declaration order. The struct is read from
// an object (members by key) or from an array (elements by position), with the rules below written once.

// Object form: a missing key fails with "missing field", or the member keeps its default.
enum class IfKeyMissing { Fail, Default };
// Array form: a missing trailing element fails with "invalid length", or the member keeps its default.
enum class IfElementMissing { Fail, Default };

template <typename Record>
struct FieldReader {
    std::string_view key;
    IfKeyMissing if_key_missing;
    IfElementMissing if_element_missing;
    ReadResult<void> (*read)(nlohmann::json const& value, Record& record);
};

template <typename Record>
struct StructShape {
    // The name in expectations, as in "struct Tenant with 6 elements".
    std::string_view name;
    std::span<FieldReader<Record> const> fields;
};

// Keys that the raw text of an object held more than once; a parsed object keeps only one of them, so
// whoever parses the text reports them here.
using RepeatedKeys = std::span<std::string const>;

std::string struct_expectation(std::string_view name);
std::string struct_length_expectation(std::string_view name, std::size_t field_count);

template <typename>
struct MemberPointerTraits;

template <typename Record, typename Member>
struct MemberPointerTraits<Member Record::*> {
    using RecordType = Record;
};

// The field reader that stores what Read gives into Member, for use in a FieldReader table.
template <auto Member, auto Read>
ReadResult<void> read_into(
    nlohmann::json const& value, typename MemberPointerTraits<decltype(Member)>::RecordType& record)
{
    record.*Member = TRY(Read(value));
    return {};
}

// Members in ascending key order, as a parsed object yields them; the first failing member decides the
// error, and missing keys are checked only after all members. Unknown keys are ignored.
template <typename Record>
ReadResult<Record> read_object_form(
    nlohmann::json const& object, StructShape<Record> const& shape, RepeatedKeys repeated_keys)
{
    Record record {};
    std::vector<bool> seen(shape.fields.size(), false);
    for (auto const& [key, member] : object.items()) {
        auto const field = std::ranges::find(shape.fields, key, &FieldReader<Record>::key);
        if (field == shape.fields.end())
            continue;
        if (std::ranges::find(repeated_keys, key) != repeated_keys.end())
            return std::unexpected(ReaderError::duplicate_field(field->key));
        TRY(field->read(member, record));
        seen[static_cast<std::size_t>(field - shape.fields.begin())] = true;
    }
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (!seen[i] && shape.fields[i].if_key_missing == IfKeyMissing::Fail)
            return std::unexpected(ReaderError::missing_field(shape.fields[i].key));
    }
    return record;
}

// Elements in declaration order; only trailing ones may be missing. The error names the position of the
// first missing field without a default, or the array's length when it has too many elements.
template <typename Record>
ReadResult<Record> read_array_form(nlohmann::json const& array, StructShape<Record> const& shape)
{
    Record record {};
    ElementCursor elements(array);
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        auto const& field = shape.fields[i];
        if (auto const* element = elements.next()) {
            TRY(field.read(*element, record));
            continue;
        }
        if (field.if_element_missing == IfElementMissing::Fail)
            return std::unexpected(
                ReaderError::invalid_length(i, struct_length_expectation(shape.name, shape.fields.size())));
    }
    if (elements.remaining() > 0)
        return std::unexpected(ReaderError::invalid_length(array.size(), "fewer elements in array"));
    return record;
}

template <typename Record>
ReadResult<Record> read_struct(
    nlohmann::json const& value, StructShape<Record> const& shape, RepeatedKeys repeated_keys = {})
{
    if (value.is_object())
        return read_object_form(value, shape, repeated_keys);
    if (value.is_array())
        return read_array_form(value, shape);
    return std::unexpected(ReaderError::invalid_type(value, struct_expectation(shape.name)));
}
