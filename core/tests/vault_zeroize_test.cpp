#include "vault/zeroize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <span>
#include <string_view>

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
    SessionLogin login(
        std::string(40, 'u'), SecretString("server-passwort"), SecretString("satz"), CredentialKind::Key);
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

namespace {

bool holds(std::span<std::byte const> bytes, std::string_view text)
{
    std::string_view const all(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    return all.find(text) != std::string_view::npos;
}

} // namespace

// A short name lives in the object itself (small-string buffer), where only the login's own wiping
// reaches it: once dropped and once moved from, the object's bytes hold it no more.
TEST(Zeroize, LoginWipesItselfWhenDroppedOrMovedFrom)
{
    alignas(SessionLogin) std::byte storage[sizeof(SessionLogin)];
    auto* login
        = new (storage) SessionLogin("wartung", SecretString("pw"), std::nullopt, CredentialKind::Password);
    ASSERT_TRUE(holds(storage, "wartung"));
    login->~SessionLogin();
    EXPECT_FALSE(holds(storage, "wartung"));

    login = new (storage)
        SessionLogin("wartung", SecretString("pw"), SecretString("satz"), CredentialKind::Key);
    SessionLogin taken(std::move(*login));
    EXPECT_FALSE(holds(storage, "wartung"));
    EXPECT_FALSE(login->password);
    EXPECT_FALSE(login->passphrase);
    EXPECT_EQ(taken.username, "wartung");
    EXPECT_EQ(taken.password->view(), "pw");

    SessionLogin assigned;
    assigned = std::move(taken);
    EXPECT_TRUE(taken.username.empty());
    EXPECT_FALSE(taken.password);
    EXPECT_EQ(assigned.passphrase->view(), "satz");
    login->~SessionLogin();
}
