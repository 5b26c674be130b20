/*
 * Words the expectation texts that read_struct and read_array_form put into their errors.
 */
#include "reader/struct_reader.h"

#include <fmt/format.h>

std::string struct_expectation(std::string_view name)
{
    return fmt::format("struct {}", name);
}

std::string struct_length_expectation(std::string_view name, std::size_t field_count)
{
    return fmt::format("struct {} with {} elements", name, field_count);
}
