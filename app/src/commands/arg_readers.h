#pragma once

#include "commands/arg_request.h"
#include "reader/reader_error.h"
#include "secure/secret_string.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The keyed argument readers of the dispatcher. The secret forms copy a typed password straight into a
// wiped buffer; the payload's own copy is wiped with the call. A secret of the wrong type is named by
// its type alone ("invalid type: integer, expected a string"): what was sent may be the secret itself.

// A JSON string; any other value fails with its type named.
ReadResult<std::string> read_secret_text(nlohmann::json const& value);

ArgResult<std::string> read_string_arg(ArgRequest const& request);
ArgResult<SecretString> read_secret_arg(ArgRequest const& request);
// JSON null, a missing key or a payload that is not an object give none.
ArgResult<std::optional<std::string>> read_optional_string_arg(ArgRequest const& request);
ArgResult<std::optional<SecretString>> read_optional_secret_arg(ArgRequest const& request);
ArgResult<bool> read_bool_arg(ArgRequest const& request);
// A JSON integer from 0 to 4,294,967,295.
ArgResult<std::uint32_t> read_u32_arg(ArgRequest const& request);
ArgResult<std::vector<std::string>> read_string_list_arg(ArgRequest const& request);

// Path arguments, refused before anything is done with them. A NUL would cut the path short at the
// system, so that another file is touched. A local path longer than PATH_MAX less its terminating NUL
// is one that no file system here takes. A remote path may be longer than ours (a server on another
// system), but two of them and a request's header must stay within the 256 KiB packet that OpenSSH's
// server takes at most: past it the server ends the channel, and the session with it. 96 KiB holds
// the longest path a Windows server names (32,767 UTF-16 units, at most 3 bytes each in UTF-8).
enum class PathSide { Local, Remote };
inline constexpr std::size_t max_local_path = 4095;
inline constexpr std::size_t max_remote_path = 96 * 1024;

// The German refusal of a path with a NUL or longer than its side's bound.
std::expected<void, std::string> check_path(std::string_view path, PathSide side);

ArgResult<std::string> read_local_path_arg(ArgRequest const& request);
ArgResult<std::string> read_remote_path_arg(ArgRequest const& request);
// JSON null, a missing key or a payload that is not an object give none.
ArgResult<std::optional<std::string>> read_optional_local_path_arg(ArgRequest const& request);
ArgResult<std::vector<std::string>> read_local_path_list_arg(ArgRequest const& request);
ArgResult<std::vector<std::string>> read_remote_path_list_arg(ArgRequest const& request);
