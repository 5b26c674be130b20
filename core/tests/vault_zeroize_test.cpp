#include "vault/zeroize.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(Zeroize, OptionalStrings)
{
    std::optional<SecretString> absent;
    zeroize_optional_string(absent);
    EXPECT_FALSE(absent);

    std::optional<SecretString> secret(SecretString("geheim"));
    zeroize_optional_string(secret);
    EXPECT_FALSE(secret);

    std::optional<std::string> plain(std::string(64, 'p'));
    zeroize_optional_string(plain);
    EXPECT_FALSE(plain);
}

TEST(Zeroize, LoginWipesNameInPlaceAndDropsSecrets)
{
    SessionLogin login {
        .username = std::string(40, 'u'),
        .password = SecretString("server-passwort"),
        .passphrase = SecretString("satz"),
        .kind = CredentialKind::Key,
    };
    char const* name_buffer = login.username.data();
    std::size_t const name_capacity = login.username.capacity();

    zeroize_login(login);
    EXPECT_TRUE(login.username.empty());
    // The name's buffer is kept until the login is released, so its wiped bytes can be seen.
    EXPECT_EQ(login.username.data(), name_buffer);
    EXPECT_TRUE(std::all_of(name_buffer, name_buffer + name_capacity, [](char c) { return c == '\0'; }));
    EXPECT_FALSE(login.password);
    EXPECT_FALSE(login.passphrase);
    EXPECT_EQ(login.kind, CredentialKind::Key);
}
