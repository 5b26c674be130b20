/*
 * Wipes login data at each point where an object gives it up: on destruction, before being
 * overwritten, and after being moved from.
 */
#include "vault/session_login.h"

#include "vault/zeroize.h"

SessionLogin::SessionLogin(std::string username_, std::optional<SecretString> password_,
    std::optional<SecretString> passphrase_, CredentialKind kind_)
    : username(std::move(username_))
    , password(std::move(password_))
    , passphrase(std::move(passphrase_))
    , kind(kind_)
{
}

SessionLogin::SessionLogin(SessionLogin&& other) noexcept
    : username(std::move(other.username))
    , password(std::move(other.password))
    , passphrase(std::move(other.passphrase))
    , kind(other.kind)
{
    // A short name was copied out of the small-string buffer, which still holds it.
    zeroize_login(other);
}

SessionLogin& SessionLogin::operator=(SessionLogin&& other) noexcept
{
    // Without this test, a self-move would wipe the very login it is meant to keep.
    if (this == &other)
        return *this;
    // Wiped before the assignments, which may free or replace the old buffers with their content
    // still in them.
    zeroize_login(*this);
    username = std::move(other.username);
    password = std::move(other.password);
    passphrase = std::move(other.passphrase);
    kind = other.kind;
    zeroize_login(other);
    return *this;
}

SessionLogin::~SessionLogin()
{
    zeroize_login(*this);
}
