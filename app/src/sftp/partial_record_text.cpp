/*
 * Turns a journal record into text and back. The writer puts the server, the path and, when set,
 * the file identity in a fixed order, and the parser takes them off the front in that same order.
 * Both take_ helpers shorten the view they are given, so each call starts where the last one
 * stopped. Any mismatch gives no record, never a partly filled one.
 */
#include "sftp/partial_record_text.h"

#include <charconv>
#include <fmt/format.h>

namespace {

constexpr std::string_view first_line = "vantorel-teildatei 2\n";

// Takes "<word> <decimal>\n" off the front of rest.
std::optional<std::uint64_t> take_number(std::string_view& rest, std::string_view word)
{
    if (!rest.starts_with(word) || rest.size() <= word.size() || rest[word.size()] != ' ')
        return std::nullopt;
    // The extra 1 is the space checked above.
    rest.remove_prefix(word.size() + 1);
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // The end of the text is tested before *end is read, so a number cut off before its line break
    // is refused.
    if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '\n')
        return std::nullopt;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()) + 1);
    return value;
}

// Takes "<word> <length>\n<bytes>\n" off the front of rest.
std::optional<std::string> take_text(std::string_view& rest, std::string_view word)
{
    auto const length = take_number(rest, word);
    // A length equal to the remaining size is refused too, as the closing line break must still
    // follow the bytes.
    if (!length || *length >= rest.size() || rest[*length] != '\n')
        return std::nullopt;
    std::string text(rest.substr(0, *length));
    rest.remove_prefix(*length + 1);
    return text;
}

} // namespace

std::string record_text(PartialRecordText const& record)
{
    // The path "/a/b" is written as "pfad 4", a line break, "/a/b" and a line break.
    auto text = fmt::format("{}server {}\n{}\npfad {}\n{}\n", first_line, record.server.size(), record.server,
        record.path.size(), record.path);
    if (record.file)
        text += fmt::format("geraet {}\ninode {}\n", record.file->device, record.file->inode);
    return text;
}

std::optional<PartialRecordText> parse_record_text(std::string_view text)
{
    if (text.size() > max_record_size || !text.starts_with(first_line))
        return std::nullopt;
    auto rest = text.substr(first_line.size());
    PartialRecordText record;
    auto server = take_text(rest, "server");
    auto path = take_text(rest, "pfad");
    if (!server || !path)
        return std::nullopt;
    record.server = std::move(*server);
    record.path = std::move(*path);
    // An empty server marks a local record, which must carry both identity lines.
    if (record.server.empty()) {
        auto const device = take_number(rest, "geraet");
        auto const inode = take_number(rest, "inode");
        if (!device || !inode)
            return std::nullopt;
        record.file = FileIdentity { static_cast<dev_t>(*device), static_cast<ino_t>(*inode) };
    }
    // Leftover bytes refuse the record, among them identity lines after a named server.
    if (!rest.empty())
        return std::nullopt;
    return record;
}
