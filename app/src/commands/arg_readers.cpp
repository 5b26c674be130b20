/*
 * Decodes single command arguments by key into typed values, or into the reply text of the
 * failure. The required readers hand a value reader to read_arg_with, which finds the value and
 * wraps a decoding error. The optional readers do the lookup themselves, because a missing key is
 * no failure for them. The path readers build on the string readers and then check each path, and
 * that refusal goes out without the invalid-args prefix.
 */
#include "commands/arg_readers.h"

#include "error/result.h"
#include "reader/value_readers.h"
#include "text/grouped_number.h"

#include <fmt/format.h>

ReadResult<std::string> read_secret_text(nlohmann::json const& value)
{
    if (!value.is_string())
        return std::unexpected(
            ReaderError { fmt::format("invalid type: {}, expected a string", json_type_name(value)) });
    return value.get<std::string>();
}

ArgResult<std::string> read_string_arg(ArgRequest const& request)
{
    return read_arg_with(request, read_string);
}

ArgResult<SecretString> read_secret_arg(ArgRequest const& request)
{
    auto text = read_arg_with(request, read_secret_text);
    if (!text)
        return std::unexpected(std::move(text).error());
    return SecretString::take(*text);
}

ArgResult<std::optional<std::string>> read_optional_string_arg(ArgRequest const& request)
{
    // Must come before the lookup: find_optional_arg_value also gives null for a bytes payload,
    // which would then pass as an argument left out. find_arg_value always fails on bytes, so its
    // error can be read unchecked.
    if (payload_is_bytes(request.call))
        return std::unexpected(find_arg_value(request).error());
    auto const* value = find_optional_arg_value(request);
    if (!value)
        return std::nullopt;
    auto text = read_optional_string(*value);
    if (!text)
        return std::unexpected(invalid_args_text(request, text.error().message));
    return std::move(text).value();
}

ArgResult<std::optional<SecretString>> read_optional_secret_arg(ArgRequest const& request)
{
    if (payload_is_bytes(request.call))
        return std::unexpected(find_arg_value(request).error());
    auto const* value = find_optional_arg_value(request);
    // Null is caught here because read_secret_text refuses everything but a string.
    if (!value || value->is_null())
        return std::nullopt;
    auto text = read_secret_text(*value);
    if (!text)
        return std::unexpected(invalid_args_text(request, text.error().message));
    return SecretString::take(*text);
}

ArgResult<bool> read_bool_arg(ArgRequest const& request)
{
    return read_arg_with(request, read_bool);
}

ArgResult<std::uint32_t> read_u32_arg(ArgRequest const& request)
{
    return read_arg_with(request, read_u32);
}

ArgResult<std::vector<std::string>> read_string_list_arg(ArgRequest const& request)
{
    return read_arg_with(request, read_string_list);
}

std::expected<void, std::string> check_path(std::string_view path, PathSide side)
{
    // Searches the whole view, so a NUL at the very end is found too. An empty path passes both
    // checks.
    if (path.find('\0') != std::string_view::npos)
        return std::unexpected("Der Pfad enthält ein Nullzeichen und wird nicht verwendet.");
    auto const bound = side == PathSide::Local ? max_local_path : max_remote_path;
    // The bound itself is still allowed: a local path of 4095 bytes passes, one of 4096 is
    // refused. Bytes are counted, not characters.
    if (path.size() > bound)
        return std::unexpected(
            fmt::format("Der Pfad ist länger als {} Bytes und wird nicht verwendet.", grouped_number(bound)));
    return {};
}

namespace {

std::expected<void, std::string> check_paths(std::vector<std::string> const& paths, PathSide side)
{
    // The first refused path ends the check, and the whole list is refused with its text. An empty
    // list passes.
    for (auto const& path : paths)
        TRY(check_path(path, side));
    return {};
}

} // namespace

ArgResult<std::string> read_local_path_arg(ArgRequest const& request)
{
    auto path = TRY(read_string_arg(request));
    TRY(check_path(path, PathSide::Local));
    return path;
}

ArgResult<std::string> read_remote_path_arg(ArgRequest const& request)
{
    auto path = TRY(read_string_arg(request));
    TRY(check_path(path, PathSide::Remote));
    return path;
}

ArgResult<std::optional<std::string>> read_optional_local_path_arg(ArgRequest const& request)
{
    auto path = TRY(read_optional_string_arg(request));
    // An absent path skips the check and is returned as none.
    if (path)
        TRY(check_path(*path, PathSide::Local));
    return path;
}

ArgResult<std::vector<std::string>> read_local_path_list_arg(ArgRequest const& request)
{
    auto paths = TRY(read_string_list_arg(request));
    TRY(check_paths(paths, PathSide::Local));
    return paths;
}

ArgResult<std::vector<std::string>> read_remote_path_list_arg(ArgRequest const& request)
{
    auto paths = TRY(read_string_list_arg(request));
    TRY(check_paths(paths, PathSide::Remote));
    return paths;
}
