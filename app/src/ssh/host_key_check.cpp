/*
 * Decides whether a server's host key is accepted for a host and port. The key is reduced to its
 * type and SHA-256 fingerprint, and an exact match among the stored rows passes without a
 * question. Otherwise a prompt is registered and broadcast, and the calling thread blocks until it
 * is answered, withdrawn or five minutes old; only an acceptance returns true and is stored. The
 * store is locked once for reading and once for writing, never during the wait.
 */
#include "ssh/host_key_prompt.h"
#include "ssh/ssh_connection.h"

#include "db/statement.h"
#include "state/app.h"
#include "store/store.h"

#include <nlohmann/json.hpp>
#include <sodium.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct KeyIdentity {
    std::string type;
    std::string fingerprint;
};

std::optional<KeyIdentity> identify(ssh_key key)
{
    char const* type = ssh_key_type_to_char(ssh_key_type(key));
    unsigned char* hash = nullptr;
    std::size_t length = 0;
    // The hash is allocated by libssh and has to go back through ssh_clean_pubkey_hash once it is
    // encoded.
    if (!type || ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0)
        return std::nullopt;
    // The length counts the terminating zero: 32 hash bytes need 43 characters and so 44 bytes
    // here. The resize below cuts the zero off again, which would otherwise become part of the
    // fingerprint and spoil comparisons.
    std::string encoded(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
    sodium_bin2base64(
        encoded.data(), encoded.size(), hash, length, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    ssh_clean_pubkey_hash(&hash);
    encoded.resize(encoded.find('\0'));
    // The form OpenSSH prints, so a user can compare it with the server's own output.
    return KeyIdentity { type, "SHA256:" + encoded };
}

struct StoredKey {
    std::string type;
    std::string fingerprint;
};

// Every key stored for host and port; a failing query counts as none.
std::vector<StoredKey> stored_keys(AppState& state, std::string const& host, std::uint16_t port)
{
    std::vector<StoredKey> keys;
    auto access = state.lock_store();
    auto statement = access.store.db().prepare(
        "SELECT key_type, fingerprint FROM known_host WHERE host = ?1 AND port = ?2");
    if (!statement || !statement->bind(1, host) || !statement->bind(2, std::int64_t { port }))
        return {};
    while (true) {
        auto row = statement->step();
        if (!row)
            return {};
        // step() gives no value on failure and false after the last row, so this is the regular
        // end.
        if (!*row)
            return keys;
        auto type = statement->column_text(0);
        auto fingerprint = statement->column_text(1);
        if (!type || !fingerprint)
            return {};
        keys.push_back({ std::move(*type), std::move(*fingerprint) });
    }
}

// A failure to store leaves the key trusted for this connection only.
void store_key(AppState& state, std::string const& host, std::uint16_t port, KeyIdentity const& key)
{
    auto access = state.lock_store();
    // One row per host, port and key type: accepting a new key of a known type replaces the
    // fingerprint and keeps first_seen.
    auto statement = access.store.db().prepare(
        "INSERT INTO known_host(host, port, key_type, fingerprint, first_seen) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(host, port, key_type) DO UPDATE SET fingerprint = excluded.fingerprint");
    if (!statement)
        return;
    if (statement->bind(1, host) && statement->bind(2, std::int64_t { port }) && statement->bind(3, key.type)
        && statement->bind(4, key.fingerprint) && statement->bind(5, now_millis()))
        (void)statement->step();
}

void broadcast(App& app, std::string_view event, nlohmann::ordered_json const& payload)
{
    // Strings that are not valid UTF-8 would make dump() throw; their bad bytes become replacement
    // characters instead.
    app.host().broadcast(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace

bool verify_host_key(App& app, std::string const& session_id, std::string const& host, std::uint16_t port,
    ssh_key server_key, SshCancelled const& cancelled)
{
    auto const key = identify(server_key);
    // A key that cannot be named or hashed is refused without asking, since there is nothing to
    // show or compare.
    if (!key)
        return false;
    auto const stored = stored_keys(app.state(), host, port);
    for (auto const& row : stored) {
        if (row.type == key->type && row.fingerprint == key->fingerprint)
            return true;
    }
    // An empty function means the caller offers no way to cancel.
    if (cancelled && cancelled())
        return false;

    // Any stored key for this host and port makes it a changed key: the peer chooses the key type, so a
    // key of another type is no reason for the calm question.
    auto wait = register_host_key_prompt(app.host_key_prompts(), session_id);
    // The slot is registered before the broadcast, so that even an immediate answer finds it.
    nlohmann::ordered_json prompt;
    prompt["sessionId"] = session_id;
    prompt["host"] = host;
    prompt["port"] = port;
    prompt["keyType"] = key->type;
    prompt["fingerprint"] = key->fingerprint;
    // With only an ssh-ed25519 key stored, an offered ssh-rsa key gives true here; with no row at
    // all it is false.
    prompt["changed"] = !stored.empty();
    broadcast(app, "ssh://hostkey", prompt);

    // A close that came between the check above and the registration withdraws nothing: look again.
    bool accepted = false;
    if (!(cancelled && cancelled()))
        accepted = wait.wait_until(std::chrono::steady_clock::now() + 300s);
    // After a timeout or a cancel the slot is still registered, and a late answer must not find
    // it. After an answer it is already gone and this does nothing.
    withdraw_host_key_prompt(app.host_key_prompts(), session_id, wait);
    // Sent however the question ended, so that whoever shows it can take it down.
    broadcast(app, "ssh://hostkey-done", nlohmann::ordered_json { { "sessionId", session_id } });
    if (accepted)
        store_key(app.state(), host, port, *key);
    return accepted;
}
