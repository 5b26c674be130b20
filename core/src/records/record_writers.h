#pragma once

#include "error/result.h"
#include "records/records.h"

#include <string>
#include <string_view>

// Compact JSON writers of the records, appending to `out`: members exactly in field order, every member
// always written (null when absent), no white space. They fail with Json only for a text that is not
// valid UTF-8; `out` then holds a partial text and must be dropped.

Result<void> serialize_tenant(std::string& out, Tenant const& tenant);
Result<void> serialize_folder(std::string& out, Folder const& folder);
Result<void> serialize_connection(std::string& out, Connection const& connection);
Result<void> serialize_credential(std::string& out, Credential const& credential);
Result<void> serialize_tree(std::string& out, Tree const& tree);
Result<void> serialize_effective_credential(std::string& out, EffectiveCredential const& credential);

// The settings map alone, as write_settings_field writes its value; the store keeps this text.
Result<void> serialize_settings(std::string& out, SettingsMap const& settings);

// One member, "key":value. The object writers put a comma before every member but the first.
Result<void> write_string_field(std::string& out, std::string_view key, std::string_view value);
// The map as an object in key order, each value as the JSON value it is; an empty map is {}.
Result<void> write_settings_field(std::string& out, std::string_view key, SettingsMap const& settings);
