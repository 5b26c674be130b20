#include "commands/json_text.h"

#include "secure/freed_heap.h"
#include "secure/wiping_allocator.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <map>
#include <set>

namespace {

using json = nlohmann::json;

// The text is lexed into strings whose storage is wiped on every growth and release: nlohmann's
// lexer grows one token buffer character by character, and each buffer it outgrows would otherwise
// keep the start of a password in freed memory. Each value is then copied once, at its full size,
// into the plain DOM, whose strings the readers wipe.
using WipedChars = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using LexedJson = nlohmann::basic_json<std::map, std::vector, WipedChars>;

// The argument names that carry a password, passphrase or key text in any request.
constexpr std::array<std::string_view, 5> secret_keys { "password", "secret", "passphrase", "oldPassword",
    "newPassword" };

// nlohmann's message goes on to quote the text read so far, which may hold a typed password; only
// its context ("syntax error while parsing value") names the kind of error.
std::string parse_error_kind(std::string_view message)
{
    if (auto prefix = message.find("] "); prefix != std::string_view::npos)
        message.remove_prefix(prefix + 2);
    return std::string(message.substr(0, message.find(" - ")));
}

// Builds the DOM like nlohmann's own SAX DOM parser, refuses nesting deeper than max_json_depth, and
// keeps, per open object, the keys seen so far. The path of an object is only built for a key given
// twice, so that memory stays linear in the depth.
class DuplicateTrackingBuilder : public nlohmann::json_sax<LexedJson> {
public:
    explicit DuplicateTrackingBuilder(ParsedJson& out)
        : m_out(out)
    {
    }

    bool null() override { return add(json(nullptr)); }
    bool boolean(bool value) override { return add(json(value)); }
    bool number_integer(number_integer_t value) override { return add(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(json(value)); }
    bool number_float(number_float_t value, string_t const&) override { return add(json(value)); }
    bool string(string_t& value) override { return add(json(std::string(value.data(), value.size()))); }
    bool binary(binary_t& value) override { return add(json::binary(std::move(value))); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& value) override
    {
        auto& frame = m_frames.back();
        std::string key(value.data(), value.size());
        m_saw_secret = m_saw_secret || std::ranges::find(secret_keys, key) != secret_keys.end();
        if (!frame.keys.insert(key).second)
            m_out.duplicates.push_back({ path_of(m_frames.size()), key });
        frame.key = std::move(key);
        return true;
    }

    bool parse_error(
        std::size_t position, std::string const&, nlohmann::detail::exception const& error) override
    {
        m_error = fmt::format("{} at byte {}", parse_error_kind(error.what()), position);
        return false;
    }

    std::string const& error() const { return m_error; }
    bool saw_secret() const { return m_saw_secret; }

private:
    struct Frame {
        json* container;
        std::set<std::string> keys;
        // The object's current key; for an array the next value's index is its size.
        std::string key;
    };

    // The path of the container opened as the depth-th frame (1: the outermost).
    json::json_pointer path_of(std::size_t depth) const
    {
        json::json_pointer path;
        for (std::size_t i = 0; i + 1 < depth; ++i) {
            auto const& frame = m_frames[i];
            if (frame.container->is_object())
                path /= frame.key;
            else
                path /= frame.container->size() - 1;
        }
        return path;
    }

    // Where the next value goes.
    json* slot()
    {
        if (m_frames.empty())
            return &m_out.value;
        auto& frame = m_frames.back();
        if (frame.container->is_object())
            return &(*frame.container)[frame.key];
        frame.container->push_back(nullptr);
        return &frame.container->back();
    }

    bool add(json value)
    {
        *slot() = std::move(value);
        return true;
    }

    bool open(json empty)
    {
        if (m_frames.size() >= max_json_depth) {
            m_error = fmt::format("nesting deeper than {}", max_json_depth);
            return false;
        }
        json* target = slot();
        *target = std::move(empty);
        m_frames.push_back({ target, {}, {} });
        return true;
    }

    bool close()
    {
        m_frames.pop_back();
        return true;
    }

    ParsedJson& m_out;
    std::vector<Frame> m_frames;
    std::string m_error;
    bool m_saw_secret = false;
};

} // namespace

std::expected<ParsedJson, std::string> parse_json_text(std::string_view text)
{
    ParsedJson parsed;
    DuplicateTrackingBuilder builder(parsed);
    bool ok = false;
    try {
        // The text parser itself, not sax_parse: that one also builds the binary formats' readers,
        // which only take std::string.
        auto input = nlohmann::detail::input_adapter(text);
        nlohmann::detail::parser<LexedJson, decltype(input)> parser(std::move(input), nullptr, true, false);
        ok = parser.sax_parse(&builder, true);
    } catch (nlohmann::detail::exception const& error) {
        return std::unexpected(parse_error_kind(error.what()));
    }
    // The lexer also records each token's raw characters for its error messages, in a plain vector
    // it outgrows and frees unwiped; when a secret was among them, that freed memory is overwritten.
    if (builder.saw_secret())
        scrub_freed_heap();
    if (!ok)
        return std::unexpected(builder.error());
    return parsed;
}

ParsedJson ParsedJson::take_member(std::string const& key)
{
    ParsedJson member;
    if (!value.is_object() || !value.contains(key))
        return member;
    member.value = std::move(value[key]);
    auto const root = json::json_pointer() / key;
    for (auto& duplicate : duplicates) {
        auto const path = duplicate.object.to_string();
        auto const prefix = root.to_string();
        if (path != prefix && !path.starts_with(prefix + "/"))
            continue;
        member.duplicates.push_back({ json::json_pointer(path.substr(prefix.size())), duplicate.key });
    }
    return member;
}
