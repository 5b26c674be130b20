/*
 * Wipes login texts in place before any of them is dropped; reset alone would free a std::string's
 * buffer with the text still in it.
 */
#include "vault/zeroize.h"

void zeroize_optional_string(std::optional<SecretString>& value)
{
    if (!value)
        return;
    value->clear();
    value.reset();
}

void zeroize_optional_string(std::optional<std::string>& value)
{
    if (!value)
        return;
    wipe_string(*value);
    value.reset();
}

void zeroize_login(SessionLogin& login)
{
    wipe_string(login.username);
    zeroize_optional_string(login.password);
    zeroize_optional_string(login.passphrase);
}
