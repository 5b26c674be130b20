/*
 * Checks the key at a fixed place in the raw text, then parses the message and moves its id,
 * command and payload into a PageRequest. The payload is either decoded bytes or the JSON
 * arguments. Once a message has parsed as an object, both ways out wipe the strings left in it.
 */
#include "shell/bridge/page_request.h"

#include <glib.h>
#include <sodium.h>

namespace {

// The page script serialises its messages as {"key":<key>,…}, and the key never needs escaping.
bool opens_with_key(std::string_view text, std::string_view key)
{
    constexpr std::string_view head = R"({"key":")";
    // The two extra characters are the key's closing quote and what follows it: a key of 20
    // characters needs a text of at least 8 + 20 + 2 = 30. This also keeps both substr calls below
    // in range.
    if (text.size() < head.size() + key.size() + 2 || !text.starts_with(head))
        return false;
    std::string_view given = text.substr(head.size(), key.size());
    // Compares in constant time, so the time taken doesn't tell how much of a wrong key matched.
    if (sodium_memcmp(given.data(), key.data(), key.size()) != 0)
        return false;
    std::string_view after = text.substr(head.size() + key.size(), 2);
    return after == R"(",)" || after == R"("})";
}

CommandBytes decode_base64(std::string const& text)
{
    gsize length = 0;
    guchar* decoded = g_base64_decode(text.c_str(), &length);
    CommandBytes bytes(decoded, decoded + length);
    // g_free doesn't clear the memory, so the decoded copy is wiped first.
    sodium_memzero(decoded, length);
    g_free(decoded);
    return bytes;
}

} // namespace

std::optional<PageRequest> take_page_request(std::string_view text, std::string_view key)
{
    if (text.size() > max_page_message_bytes || !opens_with_key(text, key))
        return std::nullopt;
    auto parsed = parse_json_text(text);
    if (!parsed || !parsed->value.is_object())
        return std::nullopt;
    auto& message = parsed->value;
    auto id = message.find("id");
    auto cmd = message.find("cmd");
    if (id == message.end() || !id->is_number_unsigned() || cmd == message.end() || !cmd->is_string()) {
        wipe_json_strings(message);
        return std::nullopt;
    }
    PageRequest request { id->get<std::uint64_t>(), cmd->get<std::string>(), {}, {} };
    // A text under "bytes" wins over "args"; with any other type there, "args" is used.
    if (auto bytes = message.find("bytes"); bytes != message.end() && bytes->is_string()) {
        request.payload = decode_base64(bytes->get_ref<std::string const&>());
    } else {
        auto args = parsed->take_member("args");
        request.payload = std::move(args.value);
        request.duplicates = std::move(args.duplicates);
    }
    // Must come after the payload has been taken out, or its strings would be wiped too.
    wipe_json_strings(message);
    return request;
}
