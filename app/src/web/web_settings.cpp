/*
 * Turns a connection's settings map into a WebSettings value and picks from it the user name and
 * password that answer a basic-authentication request. Reading is tolerant: a key that is absent
 * or has the wrong JSON type leaves the default in place. The answer comes from the session's own
 * login or from a stored credential, and whatever is lacking on the way gives an empty result
 * instead of an error.
 */
#include "web/web_settings.h"

#include "inventory/inventory.h"
#include "vault/vault_secrets.h"

namespace {

nlohmann::json const* setting(SettingsMap const& settings, std::string_view key)
{
    auto it = settings.find(key);
    return it == settings.end() ? nullptr : &it->second;
}

std::optional<BasicAuthCredentials> stored_credentials(AppState& state, std::string const& id)
{
    auto access = state.lock_store();
    auto credential = store_get_credential(access.store, id);
    // A key text is never sent as a password.
    if (!credential || credential->kind != CredentialKind::Password)
        return std::nullopt;
    auto sealed = store_get_secret(access.store, id);
    if (!sealed || !*sealed)
        return std::nullopt;
    // The store lock in access is still held here, so the order is store, then vault; code that
    // nests them the other way round could deadlock with this.
    auto vault = state.lock_vault_state();
    auto secret = vault_decrypt_text(vault.vault, **sealed, id);
    if (!secret)
        return std::nullopt;
    BasicAuthCredentials credentials;
    credentials.username = std::move(credential->username);
    credentials.password = std::move(*secret);
    return credentials;
}

} // namespace

WebSettings read_web_settings(SettingsMap const& settings)
{
    WebSettings web;
    if (auto const* value = setting(settings, "ignoreCertErrors"); value && value->is_boolean())
        web.ignore_cert_errors = value->get<bool>();
    if (auto const* value = setting(settings, "autofill"); value && value->is_boolean())
        web.autofill = value->get<bool>();
    if (auto const* value = setting(settings, "basicAuth"); value && value->is_string()) {
        auto const& mode = value->get_ref<std::string const&>();
        // "same" matches neither branch and keeps the default. An unknown text, say "none", turns
        // the answer off, so a misspelt mode does not send the session's password.
        if (mode == "other" || mode == "direct")
            web.basic_auth = BasicAuthMode::Credential;
        else if (mode != "same")
            web.basic_auth = BasicAuthMode::Off;
    }
    // An empty id counts as no id, so Credential mode without a chosen credential ends before the
    // store is locked.
    if (auto const* value = setting(settings, "basicAuthCredentialId");
        value && value->is_string() && !value->get_ref<std::string const&>().empty())
        web.credential_id = value->get<std::string>();
    return web;
}

std::optional<BasicAuthCredentials> basic_auth_credentials(
    AppState& state, WebSettings const& settings, std::optional<SessionLogin> const& login)
{
    if (settings.basic_auth == BasicAuthMode::Same) {
        if (!login || login->kind != CredentialKind::Password || !login->password)
            return std::nullopt;
        BasicAuthCredentials credentials;
        credentials.username = login->username;
        credentials.password = SecretString(login->password->view());
        return credentials;
    }
    if (settings.basic_auth == BasicAuthMode::Off || !settings.credential_id)
        return std::nullopt;
    return stored_credentials(state, *settings.credential_id);
}
