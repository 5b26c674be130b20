/*
 * Turns the host text of a URL into its serialised form, or none on failure. Brackets lead to the
 * IPv6 parser whatever the scheme, and other hosts of non-special schemes are only checked and
 * escaped. For special schemes the text is percent-decoded, mapped to ASCII, checked for forbidden
 * characters and, when its last label looks like a number, has to parse as IPv4. The order
 * matters: decoding and mapping can bring forth characters that the later checks must see. Both
 * address parsers write one normal form, so different spellings of an address compare equal.
 */
#include "url/url_host.h"

#include "text/ascii_text.h"
#include "url/percent_encode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <idn2.h>
#include <memory>
#include <vector>

namespace {

bool is_forbidden_host_char(unsigned char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':'
        || c == '<' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^'
        || c == '|';
}

// Applied after decoding, so a '%' found here is a malformed or doubly written escape: "a%2541"
// has become "a%41" and is refused.
bool is_forbidden_domain_char(unsigned char c)
{
    return is_forbidden_host_char(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c)
{
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Gives at least one part, which lets the callers use back() unchecked: empty text yields one
// empty part, and "a." yields "a" and an empty one. The parts are views into the text and must not
// outlive it.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto const at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// The last label (a trailing dot ignored) is a decimal number or a 0x hexadecimal one.
bool ends_in_number(std::string_view domain)
{
    auto parts = split(domain, '.');
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    std::string_view const last = parts.back();
    if (!last.empty() && std::ranges::all_of(last, is_ascii_digit))
        return true;
    // A bare "0x" counts too, since all_of holds for no characters; parse_ipv4_number reads it as
    // 0.
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')
        && std::ranges::all_of(last.substr(2), is_hex_digit);
}

// Reads one part in the base its prefix names: "0x7f" and "0177" are both 127. A single "0" stays
// decimal, as a prefix needs a second character. An empty part or a digit outside the base gives
// none.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    int radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    } else if (text.size() >= 2 && text[0] == '0') {
        radix = 8;
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (radix == 16 && is_hex_digit(c))
            digit = hex_digit_value(c);
        else if (is_ascii_digit(c) && c - '0' < radix)
            digit = c - '0';
        if (digit < 0)
            return std::nullopt;
        value = value * radix + digit;
        // Anything this large fails later; stopping here keeps the sum from wrapping.
        if (value > 0xffffffffULL * 256)
            value = 0xffffffffULL * 256;
    }
    return value;
}

std::optional<std::string> parse_ipv4(std::string_view input)
{
    auto parts = split(input, '.');
    // One trailing dot is allowed, as in "127.0.0.1."; an empty part elsewhere fails in
    // parse_ipv4_number.
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    // Each number but the last stands for exactly one byte.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255)
            return std::nullopt;
    std::uint64_t const limit = 1ULL << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit)
        return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return fmt::format(
        "{}.{}.{}.{}", (address >> 24) & 0xff, (address >> 16) & 0xff, (address >> 8) & 0xff, address & 0xff);
}

// Takes the text between the brackets. Pieces are stored from the left as they are read, compress
// remembers where the "::" stood, and the pieces after it are moved to the right end once the
// count is known.
std::optional<std::string> parse_ipv6(std::string_view input)
{
    std::array<std::uint16_t, 8> address {};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t i = 0;
    // Past the end this gives NUL, which is no digit, colon or dot, so the tests below can look
    // ahead without checking the size.
    auto at = [&](std::size_t k) { return k < input.size() ? input[k] : '\0'; };
    if (at(0) == ':') {
        if (at(1) != ':')
            return std::nullopt;
        i = 2;
        // The "::" itself takes one piece, left at zero, and compress is the index of the piece
        // after it.
        compress = ++piece;
    }
    while (i < input.size()) {
        // Keeps the writes to address[piece] within the eight pieces.
        if (piece == 8)
            return std::nullopt;
        if (at(i) == ':') {
            // A second "::" would leave open how many zeros each stands for.
            if (compress)
                return std::nullopt;
            ++i;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && i < input.size() && is_hex_digit(at(i))) {
            value = value * 16 + hex_digit_value(at(i));
            ++i;
            ++length;
        }
        if (at(i) == '.') {
            if (length == 0)
                return std::nullopt;
            // The digits just read as hexadecimal are the first decimal number of an IPv4 tail, so
            // they are read again from their start.
            i -= length;
            // The tail fills two pieces, so at least two must be free.
            if (piece > 6)
                return std::nullopt;
            std::size_t numbers_seen = 0;
            while (i < input.size()) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(i) == '.' && numbers_seen < 4)
                        ++i;
                    else
                        return std::nullopt;
                }
                if (!is_ascii_digit(at(i)))
                    return std::nullopt;
                while (is_ascii_digit(at(i))) {
                    unsigned const number = at(i) - '0';
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return std::nullopt;
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255)
                        return std::nullopt;
                    ++i;
                }
                // Two numbers share a piece, the first as the high byte: "1.2" gives 1 * 0x100 + 2
                // = 0x102, and piece moves on after the second and fourth.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            break;
        }
        if (at(i) == ':') {
            ++i;
            // A single colon at the end announces a piece that never comes. A closing "::" does
            // not get here, as its second colon is handled at the top of the loop.
            if (i >= input.size())
                return std::nullopt;
        } else if (i < input.size()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces read after the "::" to the end, last one first, leaving zeros in the
        // gap. For "::1" piece is 2 and compress 1, so one swap takes the 1 from index 1 to index
        // 7.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }

    // The first longest run of two or more zero pieces is written as "::".
    std::optional<std::size_t> skip;
    // Starting at 1 leaves a lone zero piece written as "0", and the strict comparison below keeps
    // the first of two equally long runs.
    std::size_t best = 1;
    for (std::size_t k = 0; k < 8;) {
        std::size_t run = 0;
        while (k + run < 8 && address[k + run] == 0)
            ++run;
        if (run > best) {
            best = run;
            skip = k;
        }
        k += run == 0 ? 1 : run;
    }
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t k = 0; k < 8; ++k) {
        // Passes over the rest of the run already written as "::".
        if (ignore_zero && address[k] == 0)
            continue;
        ignore_zero = false;
        if (skip == k) {
            // After an earlier piece its own ':' is already there, so one more completes the "::";
            // at the start both are needed.
            out += k == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        out += fmt::format("{:x}", address[k]);
        if (k != 7)
            out += ':';
    }
    out += ']';
    return out;
}

std::optional<std::string> domain_to_ascii(std::string const& domain)
{
    bool plain = std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (plain) {
        auto const lower = ascii_lower(domain);
        // Punycode labels are checked by IDNA too; every other ASCII domain maps to its lower case.
        bool const has_ace = lower.starts_with("xn--") || lower.find(".xn--") != std::string::npos;
        if (!has_ace)
            return lower;
    }
    char* output = nullptr;
    // Nontransitional processing keeps characters such as the German sharp s distinct, instead of
    // mapping it to "ss".
    int const rc = idn2_to_ascii_8z(domain.c_str(), &output, IDN2_NONTRANSITIONAL);
    // The library allocates the result, so it has to be released with idn2_free; the owner does
    // that on every return, after the string has been copied.
    std::unique_ptr<char, decltype(&idn2_free)> owned(output, &idn2_free);
    if (rc != IDN2_OK || !output || !*output)
        return std::nullopt;
    return std::string(output);
}

// Neither decodes nor lowers the text: for a non-special scheme "Host" and "host" remain
// different. Bytes outside printable ASCII are escaped.
std::optional<std::string> parse_opaque_host(std::string_view input)
{
    for (char c : input)
        if (is_forbidden_host_char(static_cast<unsigned char>(c)))
            return std::nullopt;
    std::string out;
    append_percent_encoded(out, input, EncodeSet::C0Control);
    return out;
}

} // namespace

std::optional<std::string> parse_url_host(std::string_view input, bool special)
{
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2)
            return std::nullopt;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (!special)
        return parse_opaque_host(input);
    // Decoding comes first, so "ex%41mple" and "example" give the same host.
    std::string const decoded = percent_decode(input);
    auto ascii = domain_to_ascii(decoded);
    if (!ascii || ascii->empty())
        return std::nullopt;
    for (char c : *ascii)
        if (is_forbidden_domain_char(static_cast<unsigned char>(c)))
            return std::nullopt;
    // A host that looks numeric is never treated as a name: when parse_ipv4 refuses it, as with
    // "foo.1", the whole host fails.
    if (ends_in_number(*ascii))
        return parse_ipv4(*ascii);
    return ascii;
}
