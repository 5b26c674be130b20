#pragma once

#include "commands/arg_request.h"
#include "reader/reader_error.h"
#include "secure/secret_string.h"

#include <cstdint>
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
