#pragma once

#include "reader/reader_error.h"
#include "reader/struct_reader.h"
#include "records/records.h"

#include <nlohmann/json.hpp>

// Strict readers of the records' JSON forms, as command arguments arrive: an object with the JSON keys,
// or an array with the fields in declaration order.

ReadResult<Tenant> read_tenant(nlohmann::json const& value, RepeatedKeys repeated_keys = {});
ReadResult<Folder> read_folder(nlohmann::json const& value, RepeatedKeys repeated_keys = {});
ReadResult<Connection> read_connection(nlohmann::json const& value, RepeatedKeys repeated_keys = {});
ReadResult<Credential> read_credential(nlohmann::json const& value, RepeatedKeys repeated_keys = {});

ReadResult<SettingsMap> read_settings_map(nlohmann::json const& value);
// Unlike the database reader, these never fall back to ssh or password.
ReadResult<Protocol> read_protocol_value(nlohmann::json const& value);
ReadResult<CredentialKind> read_credential_kind_value(nlohmann::json const& value);
