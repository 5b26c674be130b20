#pragma once

#include "db/statement.h"
#include "error/result.h"
#include "records/records.h"

#include <string_view>

// Column lists and row readers shared by the lookups and the tree load; the readers take the columns
// in the order of their list.
inline constexpr std::string_view tenant_columns
    = "SELECT id, name, color, notes, credential_id, sort FROM tenant";
inline constexpr std::string_view folder_columns
    = "SELECT id, tenant_id, parent_id, name, notes, credential_id, sort FROM folder";
inline constexpr std::string_view connection_columns
    = "SELECT id, tenant_id, folder_id, name, protocol, host, port, credential_id, settings, notes, "
      "favorite, "
      "sort FROM connection";
inline constexpr std::string_view credential_columns
    = "SELECT id, tenant_id, name, username, kind, secret IS NOT NULL, notes, passphrase IS NOT NULL, "
      "owner_connection_id FROM credential";

Result<Tenant> read_tenant_row(Statement const& row);
Result<Folder> read_folder_row(Statement const& row);
Result<Connection> read_connection_row(Statement const& row);
Result<Credential> read_credential_row(Statement const& row);
