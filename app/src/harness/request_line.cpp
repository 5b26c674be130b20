/*
 * Turns one line of text into a request, checking the JSON shape, id and cmd before args is taken
 * out of the parsed tree.
 */
#include "harness/request_line.h"

#include "commands/json_text.h"

std::expected<RequestLine, std::string> parse_request_line(std::string_view line)
{
    auto parsed = parse_json_text(line);
    if (!parsed)
        return std::unexpected("not JSON: " + parsed.error());
    if (!parsed->value.is_object())
        return std::unexpected(std::string("not a JSON object"));
    auto const id = parsed->value.find("id");
    // The number 7 passes; 7.0 and "7" are refused.
    if (id == parsed->value.end() || !id->is_number_integer())
        return std::unexpected(std::string("no integer id"));
    auto const cmd = parsed->value.find("cmd");
    if (cmd == parsed->value.end() || !cmd->is_string())
        return std::unexpected(std::string("no cmd text"));
    RequestLine request { id->dump(), cmd->get<std::string>(), {}, {} };
    auto args = parsed->take_member("args");
    request.args = std::move(args.value);
    request.duplicates = std::move(args.duplicates);
    // Runs last, once cmd is copied and args taken, since it wipes the strings still in the tree.
    wipe_json_strings(parsed->value);
    return request;
}
