#include "commands/json_text.h"

#include <set>

namespace {

using json = nlohmann::json;

// Builds the DOM like nlohmann's own SAX DOM parser, and also keeps, per open object, the keys seen
// so far and the object's path.
class DuplicateTrackingBuilder : public nlohmann::json_sax<json> {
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
    bool string(string_t& value) override { return add(json(std::move(value))); }
    bool binary(binary_t& value) override { return add(json::binary(std::move(value))); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& value) override
    {
        auto& frame = m_frames.back();
        if (!frame.keys.insert(value).second)
            m_out.duplicates.push_back({ frame.path, value });
        frame.key = std::move(value);
        return true;
    }

    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& error) override
    {
        m_error = error.what();
        return false;
    }

    std::string const& error() const { return m_error; }

private:
    struct Frame {
        json* container;
        json::json_pointer path;
        std::set<std::string> keys;
        std::string key;
    };

    // Where the next value goes, and its path.
    std::pair<json*, json::json_pointer> slot()
    {
        if (m_frames.empty())
            return { &m_out.value, json::json_pointer() };
        auto& frame = m_frames.back();
        if (frame.container->is_object())
            return { &(*frame.container)[frame.key], frame.path / frame.key };
        auto index = frame.container->size();
        frame.container->push_back(nullptr);
        return { &frame.container->back(), frame.path / index };
    }

    bool add(json value)
    {
        *slot().first = std::move(value);
        return true;
    }

    bool open(json empty)
    {
        auto [target, path] = slot();
        *target = std::move(empty);
        m_frames.push_back({ target, std::move(path), {}, {} });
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
};

} // namespace

std::expected<ParsedJson, std::string> parse_json_text(std::string_view text)
{
    ParsedJson parsed;
    DuplicateTrackingBuilder builder(parsed);
    bool ok = false;
    try {
        ok = json::sax_parse(text, &builder);
    } catch (json::exception const& error) {
        return std::unexpected(std::string(error.what()));
    }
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
