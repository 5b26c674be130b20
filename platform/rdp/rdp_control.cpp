/*
 * Converts and copies the variant values that members take and return. Both conversions test one
 * alternative after another and give none for the rest, a SecretString included, so a secret does
 * not come out as plain text.
 */
#include "rdp/rdp_control.h"

#include <charconv>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

template <typename Int>
std::optional<std::int32_t> narrow(Int value)
{
    // Compares by value across signedness: with a plain < the minimum would become 2147483648 for
    // an unsigned value, and 5 would be rejected.
    if (std::cmp_less(value, std::numeric_limits<std::int32_t>::min())
        || std::cmp_greater(value, std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> parse_int32(std::string_view text)
{
    std::int32_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that does not fit, so "12a" yields 12 and only the end
    // check rejects it; 2147483648 fails as out of range.
    if (error != std::errc {} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int32_t> rdp_value_to_int32(RdpValue const& value)
{
    if (auto const* number = std::get_if<std::int32_t>(&value))
        return *number;
    if (auto const* number = std::get_if<std::uint32_t>(&value))
        return narrow(*number);
    if (auto const* flag = std::get_if<bool>(&value))
        return *flag ? -1 : 0;
    if (auto const* text = std::get_if<std::string>(&value))
        return parse_int32(*text);
    return std::nullopt;
}

std::optional<std::string> rdp_value_to_text(RdpValue const& value)
{
    if (auto const* text = std::get_if<std::string>(&value))
        return *text;
    if (auto const* number = std::get_if<std::int32_t>(&value))
        return std::to_string(*number);
    if (auto const* number = std::get_if<std::uint32_t>(&value))
        return std::to_string(*number);
    if (auto const* flag = std::get_if<bool>(&value))
        return *flag ? "-1" : "0";
    return std::nullopt;
}

RdpValue rdp_value_copy(RdpValue const& value)
{
    return std::visit(
        [](auto const& v) -> RdpValue {
            // Chosen per type at compile time: a secret cannot be copied, so returning v would not
            // compile for it.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, SecretString>)
                return SecretString(v.view());
            else
                return v;
        },
        value);
}
