#include "ssh/ssh_connection.h"

#include "error/result.h"
#include "secure/freed_heap.h"
#include "secure/thread_residue.h"
#include "secure/wiping_allocator.h"
#include "ssh/ppk_key.h"

#include <fmt/format.h>
#include <sodium.h>
#include <vector>

namespace {

constexpr char const* refused_text
    = "Anmeldung fehlgeschlagen – Benutzername, Passwort oder Schlüssel wurde abgelehnt.";

// OpenSSH asks for a passphrase on the terminal unless a callback answers: this one refuses.
int refuse_passphrase(char const*, char*, std::size_t, int, int, void*)
{
    return -1;
}

// The cipher name of an "openssh-key-v1" block, or none when the text holds no such block.
std::optional<std::string> openssh_cipher(std::string_view text)
{
    constexpr std::string_view begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    constexpr std::string_view end = "-----END OPENSSH PRIVATE KEY-----";
    auto const start = text.find(begin);
    if (start == std::string_view::npos)
        return std::nullopt;
    auto const body_start = start + begin.size();
    auto const stop = text.find(end, body_start);
    if (stop == std::string_view::npos)
        return std::nullopt;
    auto const body = text.substr(body_start, stop - body_start);
    std::vector<unsigned char, WipingAllocator<unsigned char>> bytes(body.size());
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), body.data(), body.size(), " \t\r\n", &length, nullptr,
            sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return std::nullopt;
    constexpr std::string_view magic { "openssh-key-v1\0", 15 };
    if (length < magic.size() + 4
        || std::string_view(reinterpret_cast<char*>(bytes.data()), magic.size()) != magic)
        return std::nullopt;
    auto const* p = bytes.data() + magic.size();
    std::size_t const name_length = (std::size_t { p[0] } << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    if (magic.size() + 4 + name_length > length)
        return std::nullopt;
    return std::string(reinterpret_cast<char const*>(p + 4), name_length);
}

// libssh 0.10 reads no PuTTY key files: they are turned into an unencrypted OpenSSH key first.
SshResult<SecretString> converted_ppk(std::string_view text, char const* passphrase)
{
    auto converted = ppk_to_openssh(text, passphrase ? std::string_view(passphrase) : std::string_view {});
    if (converted)
        return std::move(*converted);
    auto const& error = converted.error();
    if (error.kind == PpkFailure::Encrypted)
        return std::unexpected(
            CommandError::message("Der private Schlüssel ist mit einer Passphrase geschützt."));
    // A key derivation too costly to run says so even with a passphrase, which it never checked.
    if (passphrase && error.kind != PpkFailure::TooCostly)
        return std::unexpected(
            CommandError::message("Die Passphrase für den privaten Schlüssel ist falsch."));
    return std::unexpected(CommandError::message(
        fmt::format("Der private Schlüssel kann nicht gelesen werden: {}", error.text)));
}

SshResult<void> login_with_key(ssh_session session, std::string const& username, SessionLogin& login)
{
    std::string_view text = login.password ? login.password->view() : std::string_view {};
    char const* passphrase = nullptr;
    if (login.passphrase && !login.passphrase->empty())
        passphrase = login.passphrase->c_str();
    std::optional<SecretString> ppk_key;
    if (is_ppk_text(text)) {
        ppk_key = TRY(converted_ppk(text, passphrase));
        text = ppk_key->view();
        passphrase = nullptr;
    }
    if (private_key_is_encrypted(text) && !passphrase)
        return std::unexpected(
            CommandError::message("Der private Schlüssel ist mit einer Passphrase geschützt."));

    ssh_key raw_key = nullptr;
    char const* key_text = ppk_key ? ppk_key->c_str() : login.password ? login.password->c_str() : "";
    int const imported
        = ssh_pki_import_privkey_base64(key_text, passphrase, refuse_passphrase, nullptr, &raw_key);
    // libssh joins an OpenSSH key's base64 lines into a copy and decodes that, and OpenSSL reads a PEM
    // key through buffers of its own; both free those copies unwiped. Their frames and the registers
    // keep pieces too, which a thread started next (the jump host's pump) would inherit.
    scrub_freed_heap();
    scrub_thread_residue();
    SshKeyHandle key(raw_key);
    if (imported != SSH_OK || !key) {
        if (passphrase)
            return std::unexpected(
                CommandError::message("Die Passphrase für den privaten Schlüssel ist falsch."));
        return std::unexpected(CommandError::message(
            "Der private Schlüssel kann nicht gelesen werden: kein unterstütztes Schlüsselformat"));
    }
    // libssh picks the RSA signature hash from the server's "server-sig-algs" itself, falling back to
    // "ssh-rsa" because the accepted types include it.
    switch (ssh_userauth_publickey(session, username.c_str(), key.get())) {
    case SSH_AUTH_SUCCESS:
        return {};
    case SSH_AUTH_ERROR:
        return std::unexpected(ssh_error_text(ssh_get_error(session)));
    default:
        return std::unexpected(CommandError::message(refused_text));
    }
}

SshResult<void> login_with_password(ssh_session session, std::string const& username, SessionLogin& login)
{
    char const* password = login.password ? login.password->c_str() : "";
    switch (ssh_userauth_password(session, username.c_str(), password)) {
    case SSH_AUTH_SUCCESS:
        return {};
    case SSH_AUTH_ERROR:
        return std::unexpected(ssh_error_text(ssh_get_error(session)));
    default:
        break;
    }
    if (!(ssh_userauth_list(session, nullptr) & SSH_AUTH_METHOD_INTERACTIVE))
        return std::unexpected(CommandError::message(refused_text));

    int response = ssh_userauth_kbdint(session, username.c_str(), nullptr);
    // Five lists of answers at most; the response to the fifth is examined like the others.
    for (int round = 0;; ++round) {
        if (response == SSH_AUTH_SUCCESS)
            return {};
        if (response == SSH_AUTH_ERROR)
            return std::unexpected(ssh_error_text(ssh_get_error(session)));
        if (response != SSH_AUTH_INFO || round == 5)
            return std::unexpected(CommandError::message(refused_text));
        int const prompts = ssh_userauth_kbdint_getnprompts(session);
        for (int i = 0; i < prompts; ++i) {
            if (ssh_userauth_kbdint_setanswer(session, i, password) < 0)
                return std::unexpected(ssh_error_text(ssh_get_error(session)));
        }
        response = ssh_userauth_kbdint(session, username.c_str(), nullptr);
    }
}

} // namespace

bool private_key_is_encrypted(std::string_view key_text)
{
    if (key_text.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos
        || key_text.find("BEGIN ENCRYPTED PRIVATE KEY") != std::string_view::npos)
        return true;
    auto const cipher = openssh_cipher(key_text);
    return cipher && *cipher != "none";
}

SshResult<void> authenticate_ssh(ssh_session session, std::optional<SessionLogin> login)
{
    if (!login)
        return std::unexpected(CommandError::message("Keine Credentials hinterlegt."));
    if (login->username.empty())
        return std::unexpected(CommandError::message("Kein Benutzername hinterlegt."));
    if (login->kind == CredentialKind::Key)
        return login_with_key(session, login->username, *login);
    auto result = login_with_password(session, login->username, *login);
    // libssh copies the password into its answer list and packet buffers.
    scrub_freed_heap();
    scrub_thread_residue();
    return result;
}
