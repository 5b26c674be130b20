#pragma once

#include "error/result.h"
#include "records/records.h"
#include "state/app_state.h"
#include "state/login_override.h"
#include "vault/session_login.h"

#include <optional>
#include <string_view>

// What a session needs to start: the connection and the login to use, its secrets opened. The login
// wipes itself when it is dropped.
struct ResolvedSession {
    Connection connection;
    std::optional<SessionLogin> login;
};

// The connection with its stored login (effective credential, secrets opened), replaced or completed
// by the login the user typed. VaultLocked while the vault is locked. Reads the store only; holds the
// store mutex for the whole resolution and the vault mutex inside it. Any thread.
Result<ResolvedSession> resolve_session(
    AppState& state, std::string_view connection_id, std::optional<LoginOverride> typed);

// The merge rule alone: every stored secret that does not end up in the result is wiped.
std::optional<SessionLogin> merge_login(
    std::optional<SessionLogin> stored, std::optional<LoginOverride> typed);
