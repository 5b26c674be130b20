/*
 * Checks what the protector promises on top of the desktop keyring: a blob opens with the same
 * entropy, unchanged bytes and the same protector key, and not otherwise. unprotect has three
 * outcomes, which the tests tell apart by looking at the outer Result first and the optional
 * inside it second: an error when the keyring can't be asked, an empty optional for a refusal, and
 * the key. Most tests run on the fixture's private keyring; the parameterised suite at the end has
 * none and changes the process environment instead.
 */
#include "secure/byte_view.h"

#include "fixtures/row_label.h"

#include "with_secret_service.h"

#include <gtest/gtest.h>

#include <libsecret/secret.h>
#include <optional>
#include <string>

namespace {

constexpr std::string_view entropy = "vantorel.remember.key";

std::vector<std::uint8_t> sample_key()
{
    return std::vector<std::uint8_t>(32, 0x5A);
}

// Removes the protector key from the keyring, as a fresh keyring or another account would lack it.
void clear_protector_key()
{
    // Name and attribute must equal those the protector stores its key under, or the clear finds
    // nothing and the old key stays. The null entry ends the attribute list.
    SecretSchema const schema = { "com.vantorel.app.protector", SECRET_SCHEMA_NONE,
        { { "purpose", SECRET_SCHEMA_ATTRIBUTE_STRING }, { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } }, 0,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    // GLib expects the error pointer to be null before a call that may set it.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    // A failed ASSERT returns from this helper, not from the test that called it.
    ASSERT_NE(service, nullptr) << error->message;
    GHashTable* attributes = secret_attributes_build(&schema, "purpose", "remembered-key", nullptr);
    // Success is judged by the error below, not by the returned flag.
    secret_service_clear_sync(service, &schema, attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    ASSERT_EQ(error, nullptr) << error->message;
}

using SecretServiceProtectorTest = WithSecretService;

} // namespace

using row_label::PrintTo;

TEST_F(SecretServiceProtectorTest, RoundTripIsBoundToEntropyAndBytes)
{
    auto const blob = protector.protect(sample_key(), byte_view(entropy));
    ASSERT_TRUE(blob) << core_error_text(blob.error());
    EXPECT_EQ(blob->size(), 72u) << "nonce, sealed key, tag";
    EXPECT_NE(*protector.protect(sample_key(), byte_view(entropy)), *blob) << "fresh nonce each time";

    auto const opened = protector.unprotect(*blob, byte_view(entropy));
    ASSERT_TRUE(opened) << core_error_text(opened.error());
    ASSERT_TRUE(*opened);
    // The first star takes the optional out of the Result, the second the bytes out of the
    // optional.
    EXPECT_TRUE(std::ranges::equal(**opened, sample_key()));

    // One letter differs from the real entropy. The call itself succeeds and the optional is
    // empty, which is a refusal.
    auto const other_entropy = protector.unprotect(*blob, byte_view("vantorel.remember.kez"));
    ASSERT_TRUE(other_entropy);
    EXPECT_FALSE(*other_entropy);
    // Of the 72 bytes, 0 begins the nonce, 71 ends the tag and 40 lies between them.
    for (std::size_t i : { std::size_t { 0 }, std::size_t { 40 }, blob->size() - 1 }) {
        // Each round changes a fresh copy, so exactly one bit is wrong at a time.
        auto modified = *blob;
        modified[i] ^= 0x80;
        auto const refused = protector.unprotect(modified, byte_view(entropy));
        ASSERT_TRUE(refused);
        EXPECT_FALSE(*refused) << "byte " << i;
    }
}

TEST_F(SecretServiceProtectorTest, BlobOfAnotherProtectorKeyDoesNotOpen)
{
    auto const blob = protector.protect(sample_key(), byte_view(entropy));
    ASSERT_TRUE(blob);
    clear_protector_key();

    // A keyring that answers but has no protector key counts as a refusal, not as an error.
    auto const without_key = protector.unprotect(*blob, byte_view(entropy));
    ASSERT_TRUE(without_key) << core_error_text(without_key.error());
    EXPECT_FALSE(*without_key);

    ASSERT_TRUE(protector.protect(sample_key(), byte_view(entropy))); // makes a new protector key
    auto const with_new_key = protector.unprotect(*blob, byte_view(entropy));
    ASSERT_TRUE(with_new_key);
    EXPECT_FALSE(*with_new_key);
}

TEST_F(SecretServiceProtectorTest, KeyOutlivesTheDaemonAndItsAbsenceIsNoRefusal)
{
    auto const blob = protector.protect(sample_key(), byte_view(entropy));
    ASSERT_TRUE(blob);

    service->stop_keyring();
    auto const protected_now = protector.protect(sample_key(), byte_view(entropy));
    ASSERT_FALSE(protected_now);
    EXPECT_TRUE(core_error_text(protected_now.error()).starts_with("Verschlüsselungsfehler: Schlüsselbund: "))
        << core_error_text(protected_now.error());
    // Here the Result itself is false, unlike the refusals above, where it holds an empty
    // optional. Callers need the difference to know whether a blob is worth keeping.
    EXPECT_FALSE(protector.unprotect(*blob, byte_view(entropy))) << "an error, not a refusal";

    auto const restarted = service->start_keyring();
    ASSERT_TRUE(restarted) << restarted.error();
    auto const opened = protector.unprotect(*blob, byte_view(entropy));
    ASSERT_TRUE(opened && *opened);
    EXPECT_TRUE(std::ranges::equal(**opened, sample_key()));
}

// Sets or unsets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(char const* name, char const* value)
        : m_name(name)
    {
        // The old value is copied into a string before the change, since setenv and unsetenv may
        // invalidate the pointer from getenv.
        if (char const* previous = std::getenv(name))
            m_saved = previous;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_saved)
            setenv(m_name, m_saved->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Just the pointer is kept, so the name must outlive the object; the callers pass literals.
    char const* m_name;
    // Empty means the variable was not set, which the destructor restores by unsetting it; a
    // variable set to "" is put back as "".
    std::optional<std::string> m_saved;
};

struct NoBusCase {
    char const* label;
    char const* bus_address; // null: none set, so GLib would autolaunch a bus, which needs X11
    char const* library_text; // what GLib says, shown in parentheses behind the German text
};
class SecretServiceProtectorWithoutBus : public testing::TestWithParam<NoBusCase> { };

// No session bus at all, as on a machine without a desktop session.
TEST_P(SecretServiceProtectorWithoutBus, FailsWithAGermanTextAndTheLibrarysBehindIt)
{
    auto const& row = GetParam();
    // Both start as successes, so the failures checked below must come from the calls. They live
    // outside the block because the environment is restored before the checks.
    Result<std::vector<std::uint8_t>> blob = std::vector<std::uint8_t>();
    Result<std::optional<SecretBytes>> opened = std::nullopt;
    {
        ScopedEnv const bus("DBUS_SESSION_BUS_ADDRESS", row.bus_address);
        ScopedEnv const display("DISPLAY", nullptr);
        // libsecret shares one service connection in the process. Dropping it after the variables
        // are changed makes the next call connect by the new environment.
        secret_service_disconnect();
        SecretServiceProtector protector;
        blob = protector.protect(sample_key(), byte_view(entropy));
        // As long as a real blob, so its length gives no reason to refuse it before the keyring is
        // asked.
        opened = protector.unprotect(std::vector<std::uint8_t>(72), byte_view(entropy));
    }
    // Runs after the variables are restored, so later tests don't inherit a connection from this
    // environment.
    secret_service_disconnect();
    std::string const german
        = "Verschlüsselungsfehler: Schlüsselbund: der Dienst des Desktops ist nicht erreichbar (";
    ASSERT_FALSE(blob);
    auto const text = core_error_text(blob.error());
    // GLib may add details after the expected words, so the text is checked at its start and for
    // the closing parenthesis.
    EXPECT_TRUE(text.starts_with(german + row.library_text) && text.ends_with(")")) << text;
    ASSERT_FALSE(opened);
    EXPECT_EQ(core_error_text(opened.error()), text);
}

// The label becomes part of the test's name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(All, SecretServiceProtectorWithoutBus,
    testing::Values(NoBusCase { "no_bus_address", nullptr, "Cannot autolaunch D-Bus without X11 $DISPLAY" },
        NoBusCase { "bus_gone", "unix:path=/nonexistent/vantorel-no-bus", "Could not connect: " }),
    [](auto const& info) { return std::string(info.param.label); });
