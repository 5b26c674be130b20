#pragma once

#include "reader/reader_error.h"
#include "reader/value_readers.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

// Takes the elements of an array form one by one, front to back.
class ElementCursor {
public:
    // `array` must be a JSON array and outlive the cursor.
    explicit ElementCursor(nlohmann::json const& array);

    // The next element, or null once the array is used up.
    nlohmann::json const* next();
    // How many elements are not taken yet.
    std::size_t remaining() const { return m_array->size() - m_next; }

private:
    nlohmann::json const* m_array;
    std::size_t m_next = 0;
};

// The next element read with Read: none when the array is used up, an error when the element is wrong.
template <auto Read>
auto next_element(ElementCursor& elements) -> ReadResult<
    std::optional<typename std::invoke_result_t<decltype(Read), nlohmann::json const&>::value_type>>
{
    auto const* element = elements.next();
    if (element == nullptr)
        return std::nullopt;
    return Read(*element);
}

ReadResult<std::optional<std::string>> next_string_element(ElementCursor& elements);
ReadResult<std::optional<std::int64_t>> next_integer_element(ElementCursor& elements);
