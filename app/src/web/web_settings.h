#pragma once

#include "records/records.h"
#include "secure/secret_string.h"
#include "state/app_state.h"
#include "state/session_target.h"

#include <optional>
#include <string>

enum class BasicAuthMode { Same, Credential, Off };

// The web settings of a connection as the editor writes them.
struct WebSettings {
    bool ignore_cert_errors = false;
    bool autofill = true;
    BasicAuthMode basic_auth = BasicAuthMode::Same;
    // For Credential; never empty.
    std::optional<std::string> credential_id;
};

WebSettings read_web_settings(SettingsMap const& settings);

// The answer to basic-authentication requests; the user name is wiped with it.
struct BasicAuthCredentials {
    std::string username;
    SecretString password;

    BasicAuthCredentials() = default;
    BasicAuthCredentials(BasicAuthCredentials&&) = default;
    BasicAuthCredentials& operator=(BasicAuthCredentials&&) = default;
    ~BasicAuthCredentials() { wipe_string(username); }
};

// "same": the session's password login; "other"/"direct": the named credential when it is a password
// credential and opens (store mutex, then vault mutex); none otherwise, silently.
std::optional<BasicAuthCredentials> basic_auth_credentials(
    AppState& state, WebSettings const& settings, std::optional<SessionLogin> const& login);
