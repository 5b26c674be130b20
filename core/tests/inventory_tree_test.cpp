/*
 * Tests three things: what loading the whole tree returns, which credential a connection ends up
 * using, and how a number is read from a settings map. The tree tests write through the save
 * functions and compare the loaded lists with the records those calls returned. The
 * effective-credential cases insert raw rows instead, which gives them fixed ids and lets them
 * build broken links such as parent cycles. The setting tests need no store and pass a map
 * straight to setting_number.
 */
#include "inventory/inventory.h"

#include "fixtures/row_label.h"

#include "store_test_support.h"

namespace {

using row_label::PrintTo;

class InventoryTree : public StoreFixture { };

TEST_F(InventoryTree, EmptyDatabaseLoadsAsFourEmptyLists)
{
    EXPECT_EQ(expect_ok(store_load_tree(m_store)), Tree {});
}

TEST_F(InventoryTree, LoadsLiveRecordsOnlyWithFlagsNotBytes)
{
    auto const credential
        = expect_ok(store_save_credential(m_store, Credential { .name = "c" }, SetSecret { { 1 } }));
    // Deleting another project clears dangling references, so this one names a live credential.
    auto const tenant
        = expect_ok(store_save_tenant(m_store, Tenant { .name = "P", .credential_id = credential.id }));
    // This tenant gets a folder and is then deleted, so the one-element lists expected below fail
    // if either the tenant or its folder is still loaded.
    auto const gone = expect_ok(store_save_tenant(m_store, Tenant { .name = "gone" }));
    auto const folder = expect_ok(store_save_folder(m_store, Folder { .tenant_id = tenant.id, .name = "F" }));
    auto const connection = expect_ok(store_save_connection(
        m_store, Connection { .tenant_id = tenant.id, .folder_id = folder.id, .host = "h" }));
    expect_ok(store_save_folder(m_store, Folder { .tenant_id = gone.id, .name = "G" }));
    expect_ok(store_delete_tenant(m_store, gone.id));

    auto const tree = expect_ok(store_load_tree(m_store));
    // The expected records are the ones the save calls returned, so ids given by the store never
    // have to be written out here.
    EXPECT_EQ(tree.tenants, std::vector<Tenant> { tenant });
    EXPECT_EQ(tree.folders, std::vector<Folder> { folder });
    EXPECT_EQ(tree.connections, std::vector<Connection> { connection });
    EXPECT_EQ(tree.credentials, std::vector<Credential> { credential });
    // The equality above would also hold if both flags were false; this pins the flag to true for
    // a credential saved with the one-byte secret.
    EXPECT_TRUE(tree.credentials[0].has_secret);
}

// Project "P" names credential "tenant-cred"; folders are given as (id, parent, credential).
struct ChainCase {
    // Becomes the last part of the test name, so it must be unique in its table and use only
    // letters, digits and underscores.
    char const* label;
    // A null parent or credential becomes SQL NULL; the id is used unchecked and must not be null.
    std::vector<std::tuple<char const*, char const*, char const*>> folders;
    std::optional<std::string> own;
    std::optional<std::string> folder_id;
    EffectiveCredential expected;
};

// StoreFixture already brings the testing::Test base, so only the parameter interface is added;
// TestWithParam would bring a second base.
class InventoryEffective : public StoreFixture, public testing::WithParamInterface<ChainCase> { };

TEST_P(InventoryEffective, FindsNearestCredential)
{
    // This test inserts no credential rows, so the lookup has to answer from the ids stored in the
    // tenant and folder rows.
    execute("INSERT INTO tenant(id, name, credential_id, updated_at) VALUES ('t', 'P', 'tenant-cred', 1)");
    for (auto const& [id, parent, credential] : GetParam().folders) {
        // Rows go in as listed, so in the cycle case folder "a" names parent "b" before "b"
        // exists.
        auto statement
            = expect_ok(m_store.db().prepare("INSERT INTO folder(id, tenant_id, parent_id, name, "
                                             "credential_id, updated_at) VALUES (?1, 't', ?2, ?3, ?4, 1)"));
        expect_ok(statement.bind(1, std::string_view(id)));
        // The null test must come first, because building a string_view from a null pointer is
        // undefined.
        expect_ok(statement.bind(2, parent ? std::optional<std::string_view>(parent) : std::nullopt));
        // Folder "a" is named "name-a", which lets the expected result show which folder supplied
        // the credential.
        expect_ok(statement.bind(3, std::string("name-") + id));
        expect_ok(statement.bind(4, credential ? std::optional<std::string_view>(credential) : std::nullopt));
        expect_ok(statement.run());
    }
    // The connection is never saved; the lookup works from the value passed in.
    Connection const connection {
        .tenant_id = "t", .folder_id = GetParam().folder_id, .name = "c", .credential_id = GetParam().own
    };
    EXPECT_EQ(expect_ok(effective_credential(m_store, connection)), GetParam().expected);
}

EffectiveCredential const from_tenant { "tenant-cred", CredentialSource::Tenant, "P" };

// The order is own credential, then folders upwards, then project. With "b" below "a", a
// credential on "b" wins; if "b" has none, the one on "a" is taken. An own id is returned even
// when no such credential exists, and without a source name. The cycle a, b, a must end and fall
// through to the project.
INSTANTIATE_TEST_SUITE_P(All, InventoryEffective,
    testing::Values(ChainCase { "own_even_if_missing", { { "a", nullptr, "a-cred" } }, "nowhere", "a",
                        { "nowhere", CredentialSource::Connection, std::nullopt } },
        ChainCase { "from_parent_folder", { { "a", nullptr, "a-cred" }, { "b", "a", nullptr } }, std::nullopt,
            "b", { "a-cred", CredentialSource::Folder, "name-a" } },
        ChainCase { "nearest_folder_wins", { { "a", nullptr, "a-cred" }, { "b", "a", "b-cred" } },
            std::nullopt, "b", { "b-cred", CredentialSource::Folder, "name-b" } },
        ChainCase { "missing_folder_falls_to_project", {}, std::nullopt, "nowhere", from_tenant },
        ChainCase { "no_folder_falls_to_project", {}, std::nullopt, std::nullopt, from_tenant },
        ChainCase { "parent_cycle_ends_at_project", { { "a", "b", nullptr }, { "b", "a", nullptr } },
            std::nullopt, "a", from_tenant },
        ChainCase {
            "self_parent_ends_at_project", { { "a", "a", nullptr } }, std::nullopt, "a", from_tenant }),
    [](auto const& info) { return std::string(info.param.label); });

TEST_F(InventoryTree, NoCredentialAnywhereAndDeletedProject)
{
    auto const tenant = expect_ok(store_save_tenant(m_store, Tenant { .name = "P" }));
    Connection const connection { .tenant_id = tenant.id, .name = "c" };
    // Finding no credential is a success with an empty result, unlike the missing project below,
    // which is an error.
    EXPECT_EQ(expect_ok(effective_credential(m_store, connection)), EffectiveCredential {});

    expect_ok(store_delete_tenant(m_store, tenant.id));
    auto result = effective_credential(m_store, connection);
    // Stops the test here on success, since there would be no error to read in the next line.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CoreError::not_found("Projekt " + tenant.id));
}

struct NumberCase {
    char const* label;
    nlohmann::json value;
    std::uint64_t expected;
};

class SettingNumber : public testing::TestWithParam<NumberCase> { };

TEST_P(SettingNumber, ReadsNonNegativeIntegersElseDefault)
{
    SettingsMap const settings { { "keepaliveSecs", GetParam().value } };
    // The default 30 differs from every accepted value in the table, so a fallback cannot pass for
    // a parsed number.
    EXPECT_EQ(setting_number(settings, "keepaliveSecs", 30), GetParam().expected);
}

// Only stored integers count as numbers: 2e1 equals 20 but parses as floating point and gives the
// default. Text may have one plus sign and leading zeros, but no blanks or letters.
// 18446744073709551615 is the largest 64-bit value; one more gives the default.
INSTANTIATE_TEST_SUITE_P(All, SettingNumber,
    testing::Values(NumberCase { "number", nlohmann::json::parse("22"), 22 },
        NumberCase { "signed_built_in_code", nlohmann::json(std::int64_t { 22 }), 22 },
        NumberCase { "largest", nlohmann::json::parse("18446744073709551615"), 18446744073709551615u },
        NumberCase { "plus_string", "+22", 22 }, NumberCase { "leading_zeros", "0022", 22 },
        NumberCase { "string_max", "18446744073709551615", 18446744073709551615u },
        NumberCase { "fraction", nlohmann::json::parse("22.5"), 30 },
        NumberCase { "exponent", nlohmann::json::parse("2e1"), 30 },
        NumberCase { "negative", nlohmann::json::parse("-1"), 30 }, NumberCase { "leading_blank", " 22", 30 },
        NumberCase { "trailing_letter", "22a", 30 }, NumberCase { "minus_string", "-1", 30 },
        NumberCase { "plus_alone", "+", 30 }, NumberCase { "double_plus", "++1", 30 },
        NumberCase { "empty", "", 30 }, NumberCase { "overflow", "18446744073709551616", 30 },
        NumberCase { "twenty_one_digits", "123456789012345678901", 30 }, NumberCase { "boolean", true, 30 },
        NumberCase { "null", nullptr, 30 }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(SettingNumberKey, MissingOrDifferentlyCasedKeyGivesDefault)
{
    SettingsMap const settings { { "baudrate", 115200 } };
    EXPECT_EQ(setting_number(settings, "baudRate", 9600), 9600u);
    EXPECT_EQ(setting_number(settings, "baudrate", 9600), 115200u);
}

} // namespace
