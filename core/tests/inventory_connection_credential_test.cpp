/*
 * Exercises how connections and credentials are saved, read back and deleted in the store the base
 * fixture supplies. Tests write through the store functions, then read through them or by raw SQL,
 * the latter to see what the functions do not show, such as the stored text, revisions and the
 * change log. Odd column values are inserted by SQL to test how reading copes with them. A project
 * is saved before each test and serves as the default owner of connections.
 */
#include "inventory/inventory.h"

#include "fixtures/row_label.h"

#include "store_test_support.h"

namespace {

using row_label::PrintTo;

class InventoryConnectionCredential : public StoreFixture {
protected:
    void SetUp() override { m_tenant = expect_ok(store_save_tenant(m_store, Tenant { .name = "P" })); }

    // Fills in the project and a name when they are empty, so a test states just the fields it is
    // about. Tests go on with the returned record, because it carries the id that later saves,
    // reads and deletes need.
    Connection save_connection(Connection connection)
    {
        if (connection.tenant_id.empty())
            connection.tenant_id = m_tenant.id;
        if (connection.name.empty())
            connection.name = "c";
        return expect_ok(store_save_connection(m_store, std::move(connection)));
    }
    Credential save_credential(Credential credential, SecretUpdate const& secret)
    {
        return expect_ok(store_save_credential(m_store, std::move(credential), secret));
    }

    Tenant m_tenant;
};

TEST_F(InventoryConnectionCredential, FolderOfAnotherProjectIsRejected)
{
    auto const other = expect_ok(store_save_tenant(m_store, Tenant { .name = "Q" }));
    auto const folder = expect_ok(store_save_folder(m_store, Folder { .tenant_id = other.id, .name = "F" }));
    auto result = store_save_connection(
        m_store, Connection { .tenant_id = m_tenant.id, .folder_id = folder.id, .name = "c" });
    ASSERT_FALSE(result);
    EXPECT_EQ(core_error_text(result.error()), "Der Ordner gehört zu einem anderen Projekt.");
    EXPECT_EQ(count("FROM connection"), 0);
}

TEST_F(InventoryConnectionCredential, RoundTripsAndStoresSettingsAsCompactSortedText)
{
    SettingsMap settings;
    settings["b"] = nlohmann::json::array({ 1, "x" });
    settings["a"] = nlohmann::json { { "nested", true } };
    // credential_id "any" names no stored credential, and the save still succeeds: a dangling
    // reference is kept as given. The settings receive "b" before "a", yet the stored text has "a"
    // first and no blanks.
    auto const saved = save_connection(Connection { .protocol = Protocol::Rdp,
        .host = "h",
        .port = 3390,
        .credential_id = "any",
        .settings = settings,
        .notes = "n",
        .favorite = true,
        .sort = -3 });
    EXPECT_EQ(expect_ok(store_get_connection(m_store, saved.id)), saved);
    EXPECT_EQ(
        query_text(m_store.db(), "SELECT settings FROM connection"), R"({"a":{"nested":true},"b":[1,"x"]})");
    EXPECT_EQ(query_text(m_store.db(), "SELECT protocol FROM connection"), "rdp");
}

TEST_F(InventoryConnectionCredential, UnwritableSettingsAreJsonErrorAndWriteNothing)
{
    // A lone 0xFF byte is not valid UTF-8, which the JSON library refuses to serialize by default,
    // so these settings have no text form to store.
    SettingsMap settings { { "bad", std::string("\xff") } };
    auto result = store_save_connection(
        m_store, Connection { .tenant_id = m_tenant.id, .name = "c", .settings = std::move(settings) });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), CoreError::Kind::Json);
    EXPECT_EQ(count("FROM connection"), 0);
}

struct RowCase {
    char const* label;
    char const* columns; // protocol, port, settings, as SQL values
    Protocol protocol;
    std::optional<std::uint16_t> port;
    SettingsMap settings;
};

class InventoryConnectionRow : public InventoryConnectionCredential,
                               public testing::WithParamInterface<RowCase> { };

TEST_P(InventoryConnectionRow, OddValuesReadTolerantly)
{
    // columns is pasted in unchanged between the name and updated_at, so its three values must
    // follow the order of the column list and bring their own quotes.
    execute(std::string("INSERT INTO connection(id, tenant_id, name, protocol, port, settings, updated_at) "
                        "VALUES ('c1', '")
        + m_tenant.id + "', 'c', " + GetParam().columns + ", 1)");
    auto const connection = expect_ok(store_get_connection(m_store, "c1"));
    EXPECT_EQ(connection.protocol, GetParam().protocol);
    EXPECT_EQ(connection.port, GetParam().port);
    EXPECT_EQ(connection.settings, GetParam().settings);
}

// Protocol names match by exact case, and 'RDP' falls back to Ssh. A NULL port reads as no port,
// while 0 stays 0. Settings that are not one complete JSON object read as empty instead of failing
// the row, even when a valid object is merely followed by extra characters.
INSTANTIATE_TEST_SUITE_P(All, InventoryConnectionRow,
    testing::Values(
        RowCase { "upper_case_protocol_is_ssh", "'RDP', NULL, '{}'", Protocol::Ssh, std::nullopt, {} },
        RowCase { "web_and_port_zero", "'web', 0, '{}'", Protocol::Web, 0, {} },
        RowCase { "array_settings", "'vnc', 65535, '[1]'", Protocol::Vnc, 65535, {} },
        RowCase { "trailing_characters", "'ssh', 22, '{\"a\":1} x'", Protocol::Ssh, 22, {} },
        RowCase { "malformed", "'ssh', 22, '{'", Protocol::Ssh, 22, {} },
        RowCase { "object", "'telnet', 23, '{\"keepaliveSecs\":5}'", Protocol::Telnet, 23,
            SettingsMap { { "keepaliveSecs", 5 } } }),
    [](auto const& info) { return std::string(info.param.label); });

// 70000 is above the 65535 a 16-bit port can hold and would become 4464 if cut to 16 bits, so the
// read has to fail. One such row also fails the load of the whole tree.
TEST_F(InventoryConnectionCredential, PortOutOfRangeIsDbErrorOnEveryRead)
{
    execute("INSERT INTO connection(id, tenant_id, name, protocol, port, updated_at) VALUES ('c1', '"
        + m_tenant.id + "', 'c', 'ssh', 70000, 1)");
    auto single = store_get_connection(m_store, "c1");
    ASSERT_FALSE(single);
    EXPECT_EQ(single.error().kind(), CoreError::Kind::Db);
    auto tree = store_load_tree(m_store);
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error().kind(), CoreError::Kind::Db);
}

TEST_F(InventoryConnectionCredential, DeletedConnectionIsLiveAgainWhenSaved)
{
    auto connection = save_connection(Connection {});
    expect_ok(store_delete_connection(m_store, connection.id));
    EXPECT_EQ(store_get_connection(m_store, connection.id).error(),
        CoreError::not_found("Verbindung " + connection.id));
    connection.host = "new";
    expect_ok(store_save_connection(m_store, connection));
    EXPECT_EQ(expect_ok(store_get_connection(m_store, connection.id)).host, "new");
    // Save, delete and second save each raise the revision, so it ends at 3 instead of starting
    // over.
    EXPECT_EQ(revision("connection", connection.id), 3);
}

TEST_F(InventoryConnectionCredential, SecretFollowsKeepSetClear)
{
    // has_secret in the argument has no effect. With KeepSecret on a new record there is nothing
    // to keep, so the flag comes back false.
    auto credential = save_credential(Credential { .tenant_id = m_tenant.id,
                                          .name = "c",
                                          .username = "root",
                                          .kind = CredentialKind::Key,
                                          .has_secret = true },
        KeepSecret {});
    EXPECT_FALSE(credential.has_secret);
    EXPECT_EQ(credential.kind, CredentialKind::Key);

    // The leading zero byte would expose any handling of the secret as zero-terminated text.
    credential = save_credential(credential, SetSecret { { 0, 1, 2 } });
    EXPECT_TRUE(credential.has_secret);
    EXPECT_EQ(revision("credential", credential.id), 2);

    credential.name = "renamed";
    credential = save_credential(credential, KeepSecret {});
    EXPECT_EQ(credential.name, "renamed");
    EXPECT_EQ(expect_ok(store_get_secret(m_store, credential.id)), (std::vector<std::uint8_t> { 0, 1, 2 }));

    credential = save_credential(credential, ClearSecret {});
    EXPECT_FALSE(credential.has_secret);
    // A credential without a secret is a success holding nullopt, not an error.
    EXPECT_EQ(expect_ok(store_get_secret(m_store, credential.id)), std::nullopt);
    // Four saves give four log rows, including the two that leave the secret alone.
    EXPECT_EQ(count("FROM change_log WHERE entity = 'credential'"), 4);
}

TEST_F(InventoryConnectionCredential, CredentialWithPassphrase)
{
    auto credential
        = save_credential(Credential { .name = "key", .kind = CredentialKind::Key }, SetSecret { { 7 } });
    std::vector<std::uint8_t> const sealed { 5, 6 };
    expect_ok(store_set_passphrase(m_store, credential.id, sealed));

    credential = expect_ok(store_get_credential(m_store, credential.id));
    EXPECT_TRUE(credential.has_secret);
    EXPECT_TRUE(credential.has_passphrase);
    // No project was given, and the credential is valid without one. Storing the passphrase counts
    // as a change to the record and takes the revision from 1 to 2.
    EXPECT_EQ(credential.tenant_id, std::nullopt);
    EXPECT_EQ(expect_ok(store_get_passphrase(m_store, credential.id)), sealed);
    EXPECT_EQ(revision("credential", credential.id), 2);

    // A later save keeps it; only store_set_passphrase without bytes removes it.
    credential = save_credential(credential, KeepSecret {});
    EXPECT_TRUE(credential.has_passphrase);
    expect_ok(store_set_passphrase(m_store, credential.id, std::nullopt));
    EXPECT_FALSE(expect_ok(store_get_credential(m_store, credential.id)).has_passphrase);
}

TEST_F(InventoryConnectionCredential, CredentialOfMissingProjectIsNotFound)
{
    auto result = store_save_credential(
        m_store, Credential { .tenant_id = "gone", .name = "c" }, SetSecret { { 1 } });
    ASSERT_FALSE(result);
    EXPECT_EQ(core_error_text(result.error()), "Nicht gefunden: Projekt gone");
    EXPECT_EQ(count("FROM credential"), 0);
}

TEST_F(InventoryConnectionCredential, OddKindReadsAsPasswordAndDeletedSecretIsHidden)
{
    // 'Key' with a capital is not recognised and reads as Password. k2 still holds its bytes, but
    // its deleted_at is set, so the secret readers return nullopt while store_get_credential
    // reports not found.
    execute("INSERT INTO credential(id, name, kind, secret, passphrase, updated_at, deleted_at) VALUES "
            "('k1', 'a', 'Key', x'01', x'02', 1, NULL), ('k2', 'b', 'key', x'01', x'02', 1, 5)");
    EXPECT_EQ(expect_ok(store_get_credential(m_store, "k1")).kind, CredentialKind::Password);
    EXPECT_EQ(expect_ok(store_get_secret(m_store, "k2")), std::nullopt);
    EXPECT_EQ(expect_ok(store_get_passphrase(m_store, "k2")), std::nullopt);
    EXPECT_EQ(store_get_credential(m_store, "k2").error(), CoreError::not_found("Credentials k2"));
}

// Two links are in play: credential_id leads from a connection to a credential it uses,
// owner_connection_id from a credential to the connection it belongs to. The purge follows the
// second, so the shared credential survives although the deleted connection used it.
TEST_F(InventoryConnectionCredential, DeletingConnectionPurgesOnlyItsPrivateCredentials)
{
    auto shared = save_credential(Credential { .name = "shared" }, SetSecret { { 1 } });
    auto connection = save_connection(Connection { .credential_id = shared.id });
    auto other = save_connection(Connection {});
    auto own = save_credential(
        Credential { .name = "own", .owner_connection_id = connection.id }, SetSecret { { 2 } });
    auto others_own = save_credential(
        Credential { .name = "other", .owner_connection_id = other.id }, SetSecret { { 3 } });

    expect_ok(store_delete_connection(m_store, connection.id));
    EXPECT_EQ(store_get_credential(m_store, own.id).error(), CoreError::not_found("Credentials " + own.id));
    // The row itself remains with its secret columns emptied. Raw SQL is needed to see that, since
    // the getter reports the credential as not found.
    EXPECT_EQ(
        count("FROM credential WHERE id = '" + own.id + "' AND secret IS NULL AND passphrase IS NULL"), 1);
    EXPECT_TRUE(expect_ok(store_get_credential(m_store, shared.id)).has_secret);
    EXPECT_TRUE(expect_ok(store_get_credential(m_store, others_own.id)).has_secret);
    EXPECT_EQ(count("FROM change_log WHERE entity = 'connection' AND op = 'delete'"), 1);
}

} // namespace
