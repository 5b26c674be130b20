#include "records/record_writers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>

namespace {

Tenant sample_tenant()
{
    return { .id = "t1",
        .name = "Kunde \"A\"",
        .color = "#7c93ff",
        .notes = "a\\b\nc\u0001",
        .credential_id = {},
        .sort = std::numeric_limits<std::int64_t>::min() };
}

Folder sample_folder()
{
    return { .id = "f1",
        .tenant_id = "t1",
        .parent_id = {},
        .name = "Büro",
        .notes = "",
        .credential_id = "c1",
        .sort = 3 };
}

Connection sample_connection()
{
    return { .id = "n1",
        .tenant_id = "t1",
        .folder_id = "f1",
        .name = "Router",
        .protocol = Protocol::Telnet,
        .host = "10.0.0.1",
        .port = 65535,
        .credential_id = {},
        .settings
        = { { "z", nlohmann::json::parse(R"({"b":[true,null],"a":"x"})") }, { "Z", 1.5 }, { "ä", -2 } },
        .notes = "",
        .favorite = true,
        .sort = -1 };
}

Credential sample_credential()
{
    return { .id = "c1",
        .tenant_id = {},
        .name = "Admin",
        .username = "root",
        .kind = CredentialKind::Key,
        .has_secret = true,
        .has_passphrase = false,
        .notes = "",
        .owner_connection_id = "n1" };
}

template <typename Value>
std::string written(Result<void> (*serialize)(std::string&, Value const&), Value const& value)
{
    std::string out;
    auto const result = serialize(out, value);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().detail());
    return out;
}

TEST(RecordWriter, MembersInFieldOrderWithNullsAndEscapes)
{
    EXPECT_EQ(written(serialize_tenant, sample_tenant()),
        R"({"id":"t1","name":"Kunde \"A\"","color":"#7c93ff","notes":"a\\b\nc\u0001","credentialId":null,)"
        R"("sort":-9223372036854775808})");
    EXPECT_EQ(written(serialize_folder, sample_folder()),
        R"({"id":"f1","tenantId":"t1","parentId":null,"name":"Büro","notes":"","credentialId":"c1","sort":3})");
    // Settings keys in UTF-8 byte order (upper case before lower case before non-ASCII), nested objects too.
    EXPECT_EQ(written(serialize_connection, sample_connection()),
        R"({"id":"n1","tenantId":"t1","folderId":"f1","name":"Router","protocol":"telnet","host":"10.0.0.1",)"
        R"("port":65535,"credentialId":null,"settings":{"Z":1.5,"z":{"a":"x","b":[true,null]},"ä":-2},)"
        R"("notes":"","favorite":true,"sort":-1})");
    EXPECT_EQ(written(serialize_credential, sample_credential()),
        R"({"id":"c1","tenantId":null,"name":"Admin","username":"root","kind":"key","hasSecret":true,)"
        R"("hasPassphrase":false,"notes":"","ownerConnectionId":"n1"})");
}

TEST(RecordWriter, WrittenTextParsesBackToTheSameValues)
{
    auto const connection = sample_connection();
    auto const parsed = nlohmann::json::parse(written(serialize_connection, connection));
    EXPECT_EQ(parsed["settings"], nlohmann::json(connection.settings));
    EXPECT_EQ(parsed["port"], 65535);
    auto const tenant = nlohmann::json::parse(written(serialize_tenant, sample_tenant()));
    EXPECT_EQ(tenant["notes"], sample_tenant().notes);
}

TEST(RecordWriter, Tree)
{
    EXPECT_EQ(
        written(serialize_tree, Tree {}), R"({"tenants":[],"folders":[],"connections":[],"credentials":[]})");

    Tree const tree { .tenants = { sample_tenant(), { .id = "t2", .name = "B" } },
        .folders = { sample_folder() },
        .connections = {},
        .credentials = { sample_credential() } };
    std::string expected = R"({"tenants":[)";
    expected += written(serialize_tenant, tree.tenants[0]) + "," + written(serialize_tenant, tree.tenants[1]);
    expected += R"(],"folders":[)" + written(serialize_folder, tree.folders[0]);
    expected += R"(],"connections":[],"credentials":[)" + written(serialize_credential, tree.credentials[0])
        + "]}";
    EXPECT_EQ(written(serialize_tree, tree), expected);
}

TEST(RecordWriter, EffectiveCredential)
{
    EXPECT_EQ(written(serialize_effective_credential, EffectiveCredential {}),
        R"({"credentialId":null,"source":null,"sourceName":null})");
    EXPECT_EQ(written(serialize_effective_credential,
                  EffectiveCredential { "c1", CredentialSource::Connection, {} }),
        R"({"credentialId":"c1","source":"connection","sourceName":null})");
    EXPECT_EQ(written(serialize_effective_credential,
                  EffectiveCredential { "c2", CredentialSource::Tenant, "Kunde" }),
        R"({"credentialId":"c2","source":"tenant","sourceName":"Kunde"})");
}

TEST(RecordWriter, FieldWritersAppendOneMember)
{
    std::string out = "{";
    ASSERT_TRUE(write_string_field(out, "host", "a\"b"));
    out += ',';
    ASSERT_TRUE(write_settings_field(out, "settings", {}));
    EXPECT_EQ(out, R"({"host":"a\"b","settings":{})");
}

TEST(RecordWriter, TextThatIsNotUtf8FailsAsJsonError)
{
    Tenant tenant { .id = "t1", .name = "\xff" };
    std::string out;
    auto const result = serialize_tenant(out, tenant);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), CoreError::Kind::Json);
    EXPECT_NE(result.error().detail().find("invalid UTF-8"), std::string::npos) << result.error().detail();
    // Valid text with escapes and non-ASCII goes through; the bad byte is named where it sits.
    tenant.name = "Süd \"A\"\n";
    out.clear();
    ASSERT_TRUE(serialize_tenant(out, tenant));
    EXPECT_NE(out.find(R"("name":"Süd \"A\"\n")"), std::string::npos) << out;
    tenant.name = "Süd\xed\xa0\x80";
    EXPECT_EQ(serialize_tenant(out, tenant),
        std::unexpected(CoreError::json("invalid UTF-8 byte at index 4: 0xED")));

    Connection connection { .settings = { { "k", std::string("\xc3") } } };
    EXPECT_FALSE(serialize_connection(out, connection));
}

} // namespace

namespace {

// Every kind of text and value the writers meet, in one tree: plain ASCII, German and other
// non-ASCII text, four-byte characters, every escape, settings with nested values and keys that
// need escaping, absent optionals and the extreme integers.
Tree writer_fixture()
{
    Tree tree;
    tree.tenants = { sample_tenant(),
        { .id = "t2", .name = "Müller & Söhne \u2028 😀", .color = {}, .notes = "tab\there", .sort = 7 } };
    tree.folders = { sample_folder(),
        { .id = "f2", .tenant_id = "t2", .parent_id = "f1", .name = "a/b\\c", .notes = "\"q\"" } };
    tree.connections = { sample_connection(),
        { .id = "n2",
            .tenant_id = "t2",
            .folder_id = {},
            .name = "Gerät 1",
            .protocol = Protocol::Web,
            .host = "https://x.example/?a=1&b=\"2\"",
            .port = {},
            .credential_id = "c1",
            .settings = { { "a\"b", nlohmann::json::parse(R"([1,-2.5,"x\ny",{"k":null}])") },
                { "keepaliveSecs", 30 }, { "ü", false } },
            .notes = "\u0007\u001f",
            .favorite = false,
            .sort = std::numeric_limits<std::int64_t>::max() } };
    tree.credentials = { sample_credential(),
        { .id = "c2", .tenant_id = "t2", .name = "Zugang", .username = "dömäne\\admin", .notes = "€" } };
    return tree;
}

TEST(RecordWriter, TreeFixtureIsWrittenByteForByte)
{
    // Pinned: the front end and the tests read these bytes; a writer change must leave them as they are.
    EXPECT_EQ(written(serialize_tree, writer_fixture()),
        R"({"tenants":[{"id":"t1","name":"Kunde \"A\"","color":"#7c93ff","notes":"a\\b\nc\u0001","credentialId":null,)"
        R"("sort":-9223372036854775808},{"id":"t2","name":"Müller & Söhne   😀","color":null,"notes":"tab\there",)"
        R"("credentialId":null,"sort":7}],"folders":[{"id":"f1","tenantId":"t1","parentId":null,"name":"Büro",)"
        R"("notes":"","credentialId":"c1","sort":3},{"id":"f2","tenantId":"t2","parentId":"f1","name":"a/b\\c",)"
        R"("notes":"\"q\"","credentialId":null,"sort":0}],"connections":[{"id":"n1","tenantId":"t1","folderId":"f1",)"
        R"("name":"Router","protocol":"telnet","host":"10.0.0.1","port":65535,"credentialId":null,"settings":{"Z":1.5,)"
        R"("z":{"a":"x","b":[true,null]},"ä":-2},"notes":"","favorite":true,"sort":-1},{"id":"n2","tenantId":"t2",)"
        R"("folderId":null,"name":"Gerät 1","protocol":"web","host":"https://x.example/?a=1&b=\"2\"",)"
        R"("port":null,"credentialId":"c1","settings":{"a\"b":[1,-2.5,"x\ny",{"k":null}],"keepaliveSecs":30,)"
        R"("ü":false},"notes":"\u0007\u001f","favorite":false,"sort":9223372036854775807}],"credentials":[{"id":"c1",)"
        R"("tenantId":null,"name":"Admin","username":"root","kind":"key","hasSecret":true,"hasPassphrase":false,)"
        R"("notes":"","ownerConnectionId":"n1"},{"id":"c2","tenantId":"t2","name":"Zugang","username":"dömäne\\admin",)"
        R"("kind":"password","hasSecret":false,"hasPassphrase":false,"notes":"€","ownerConnectionId":null}]})");
}

} // namespace
