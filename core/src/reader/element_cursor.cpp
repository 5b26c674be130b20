/*
 * Hands out array elements in order by advancing an index, with typed helpers that read and check
 * each element.
 */
#include "reader/element_cursor.h"

#include <cassert>

ElementCursor::ElementCursor(nlohmann::json const& array)
    : m_array(&array)
{
    assert(array.is_array());
}

nlohmann::json const* ElementCursor::next()
{
    if (m_next == m_array->size())
        return nullptr;
    // The pointer refers into the caller's array, not to a copy.
    return &(*m_array)[m_next++];
}

ReadResult<std::optional<std::string>> next_string_element(ElementCursor& elements)
{
    return next_element<&read_string>(elements);
}

ReadResult<std::optional<std::int64_t>> next_integer_element(ElementCursor& elements)
{
    return next_element<&read_i64>(elements);
}
