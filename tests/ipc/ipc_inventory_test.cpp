#include "ipc_support.h"

#include <gtest/gtest.h>

namespace {

class IpcInventory : public testing::Test {
protected:
    void SetUp() override { set_up_vault(ipc); }

    std::string save_tenant(std::string const& name, Json credential_id = nullptr)
    {
        auto const saved = ipc.call("tenant_save",
            Json { { "tenant", { { "id", "" }, { "name", name }, { "credentialId", credential_id } } } });
        return saved.value("id", "");
    }

    std::string save_folder(std::string const& tenant, std::string const& name, Json parent = nullptr,
        Json credential_id = nullptr)
    {
        auto const saved = ipc.call("folder_save",
            Json { { "folder",
                { { "id", "" }, { "tenantId", tenant }, { "parentId", parent }, { "name", name },
                    { "credentialId", credential_id } } } });
        return saved.value("id", "");
    }

    std::string save_connection(
        std::string const& tenant, Json folder, std::string const& name, Json credential_id = nullptr)
    {
        auto const saved = ipc.call("connection_save",
            Json { { "connection",
                { { "id", "" }, { "tenantId", tenant }, { "folderId", folder }, { "name", name },
                    { "protocol", "ssh" }, { "host", "10.0.0.1" }, { "credentialId", credential_id } } } });
        return saved.value("id", "");
    }

    Json save_credential(Json credential, Json secret = nullptr, Json passphrase = nullptr)
    {
        return ipc.call("credential_save",
            Json { { "credential", std::move(credential) }, { "secret", secret },
                { "passphrase", passphrase } });
    }

    Json tree() { return ipc.call("tree_load"); }

    TempDir dir;
    IpcProcess ipc { dir.path() };
};

std::vector<std::string> ids_of(Json const& list)
{
    std::vector<std::string> ids;
    for (auto const& record : list)
        ids.push_back(record["id"].get<std::string>());
    return ids;
}

} // namespace

TEST_F(IpcInventory, SavesAndDeletesEveryRecordKindWithTheirExactJson)
{
    auto const tenant = ipc.call("tenant_save",
        Json { { "tenant",
            { { "id", "" }, { "name", "Stadtwerke" }, { "color", "#22aa88" }, { "notes", "Hauptkunde" },
                { "credentialId", nullptr }, { "sort", 3 } } } });
    ASSERT_TRUE(tenant.is_object()) << tenant.dump();
    auto const t = tenant["id"].get<std::string>();
    EXPECT_EQ(t.size(), 36u);
    EXPECT_EQ(tenant.dump(),
        with_id(t,
            R"("name":"Stadtwerke","color":"#22aa88","notes":"Hauptkunde","credentialId":null,"sort":3})"));

    auto const folder = ipc.call("folder_save",
        Json { { "folder", { { "id", "" }, { "tenantId", t }, { "name", "Leitstelle" }, { "sort", 1 } } } });
    auto const f = folder.value("id", "");
    EXPECT_EQ(folder.dump(),
        with_id(f,
            R"("tenantId":")" + t
                + R"(","parentId":null,"name":"Leitstelle","notes":"","credentialId":null,"sort":1})"));

    auto const connection = ipc.call("connection_save",
        Json { { "connection",
            { { "id", "" }, { "tenantId", t }, { "folderId", f }, { "name", "Gateway" },
                { "protocol", "ssh" }, { "host", "gw.example" }, { "port", 2222 },
                { "settings", { { "keepaliveSecs", 30 } } }, { "favorite", true } } } });
    auto const c = connection.value("id", "");
    EXPECT_EQ(connection.dump(),
        with_id(c,
            R"("tenantId":")" + t + R"(","folderId":")" + f
                + R"(","name":"Gateway","protocol":"ssh","host":"gw.example","port":2222,"credentialId":null,"settings":{"keepaliveSecs":30},"notes":"","favorite":true,"sort":0})"));

    auto const credential = save_credential(
        { { "id", "" }, { "tenantId", t }, { "name", "Admin" }, { "username", "root" }, { "kind", "key" } },
        "-----BEGIN OPENSSH PRIVATE KEY-----", "phrase");
    auto const k = credential.value("id", "");
    EXPECT_EQ(credential.dump(),
        with_id(k,
            R"("tenantId":")" + t
                + R"(","name":"Admin","username":"root","kind":"key","hasSecret":true,"hasPassphrase":true,"notes":"","ownerConnectionId":null})"));
    EXPECT_EQ(ipc.call("credential_reveal", Json { { "id", k } }), "-----BEGIN OPENSSH PRIVATE KEY-----");

    // secret null keeps, "" clears; the same for the passphrase.
    auto const kept = save_credential(credential, nullptr, nullptr);
    EXPECT_EQ(kept["hasSecret"], true);
    EXPECT_EQ(kept["hasPassphrase"], true);
    auto const cleared = save_credential(credential, "", "");
    EXPECT_EQ(cleared["hasSecret"], false);
    EXPECT_EQ(cleared["hasPassphrase"], false);
    EXPECT_EQ(ipc.call("credential_reveal", Json { { "id", k } }), "");
    EXPECT_EQ(ipc.call("credential_reveal", Json { { "id", "unbekannt" } }), "");

    auto const loaded = tree();
    EXPECT_EQ(loaded["tenants"], Json::array({ tenant }));
    EXPECT_EQ(loaded["folders"], Json::array({ folder }));
    EXPECT_EQ(loaded["connections"], Json::array({ connection }));
    EXPECT_EQ(ids_of(loaded["credentials"]), std::vector<std::string> { k });

    for (auto const& [cmd, id] :
        std::vector<std::pair<std::string, std::string>> { { "credential_delete", k },
            { "connection_delete", c }, { "folder_delete", f }, { "tenant_delete", t } })
        EXPECT_TRUE(ipc.call(cmd, Json { { "id", id } }).is_null()) << cmd;
    EXPECT_EQ(tree().dump(), R"({"tenants":[],"folders":[],"connections":[],"credentials":[]})");
    // Unknown ids are not an error.
    EXPECT_TRUE(ipc.call("folder_delete", Json { { "id", "gibt-es-nicht" } }).is_null());
}

TEST_F(IpcInventory, ValidationAndMissingRecordsReplyTheirTexts)
{
    EXPECT_EQ(ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "  " } } } }),
        "Das Projekt braucht einen Namen.");
    EXPECT_EQ(ipc.call("resolve_credential", Json { { "connectionId", "fehlt" } }),
        "Nicht gefunden: Verbindung fehlt");
    EXPECT_EQ(ipc.call("credential_copy_private", Json { { "id", "fehlt" }, { "ownerConnectionId", "x" } }),
        "Nicht gefunden: Credentials fehlt");
}

TEST_F(IpcInventory, ProjectDeletionCascades)
{
    auto const t = save_tenant("Werk");
    auto const other = save_tenant("Anderes Werk");
    auto const f = save_folder(t, "Halle");
    auto const sub = save_folder(t, "Linie", f);
    save_connection(t, sub, "SPS");
    save_credential({ { "id", "" }, { "tenantId", t }, { "name", "Wartung" }, { "kind", "password" } }, "pw");
    auto const kept = save_connection(other, nullptr, "Bleibt");

    EXPECT_TRUE(ipc.call("tenant_delete", Json { { "id", t } }).is_null());
    auto const loaded = tree();
    EXPECT_EQ(ids_of(loaded["tenants"]), std::vector<std::string> { other });
    EXPECT_TRUE(loaded["folders"].empty());
    EXPECT_EQ(ids_of(loaded["connections"]), std::vector<std::string> { kept });
    EXPECT_TRUE(loaded["credentials"].empty());
}

TEST_F(IpcInventory, CopiedPrivateCredentialOpensUnderItsOwnIdAndIsPurgedWithItsFolder)
{
    auto const t = save_tenant("Netz");
    auto const top = save_folder(t, "Nord");
    auto const mid = save_folder(t, "Ebene 1", top);
    auto const low = save_folder(t, "Ebene 2", mid);
    auto const c = save_connection(t, low, "Switch");
    auto const source = save_credential({ { "id", "" }, { "tenantId", t }, { "name", "Schlüssel" },
                                            { "username", "ops" }, { "kind", "key" }, { "notes", "n" } },
        "KEYTEXT", "pass");
    auto const s = source.value("id", "");

    auto const copy = ipc.call("credential_copy_private", Json { { "id", s }, { "ownerConnectionId", c } });
    ASSERT_TRUE(copy.is_object()) << copy.dump();
    auto const n = copy["id"].get<std::string>();
    EXPECT_NE(n, s);
    EXPECT_EQ(copy.dump(),
        with_id(n,
            R"("tenantId":null,"name":"Schlüssel","username":"ops","kind":"key","hasSecret":true,"hasPassphrase":true,"notes":"n","ownerConnectionId":")"
                + c + "\"}"));
    EXPECT_EQ(ipc.call("credential_reveal", Json { { "id", n } }), "KEYTEXT");
    EXPECT_EQ(ipc.call("credential_reveal", Json { { "id", s } }), "KEYTEXT");

    // Deleting the top folder takes both levels below, the connection and its private credential.
    EXPECT_TRUE(ipc.call("folder_delete", Json { { "id", top } }).is_null());
    auto const loaded = tree();
    EXPECT_TRUE(loaded["folders"].empty());
    EXPECT_TRUE(loaded["connections"].empty());
    EXPECT_EQ(ids_of(loaded["credentials"]), std::vector<std::string> { s });
    EXPECT_EQ(ipc.call("credential_reveal", Json { { "id", n } }), "");
}

TEST_F(IpcInventory, ResolvesTheCredentialAlongTheFolderChain)
{
    auto const project_login
        = save_credential({ { "id", "" }, { "name", "Projekt-Login" }, { "kind", "password" } })
              .value("id", "");
    auto const folder_login
        = save_credential({ { "id", "" }, { "name", "Ordner-Login" }, { "kind", "password" } })
              .value("id", "");
    auto const own_login
        = save_credential({ { "id", "" }, { "name", "Eigener Login" }, { "kind", "password" } })
              .value("id", "");
    auto const t = save_tenant("Klinik", project_login);
    auto const upper = save_folder(t, "Haus A", nullptr, folder_login);
    auto const lower = save_folder(t, "Etage 3", upper);
    auto const c = save_connection(t, lower, "Drucker");
    auto const resolve = [&] {
        return ipc.call("resolve_credential", Json { { "connectionId", c } }).dump();
    };

    EXPECT_EQ(
        resolve(), R"({"credentialId":")" + folder_login + R"(","source":"folder","sourceName":"Haus A"})");

    ipc.call("folder_save",
        Json { { "folder",
            { { "id", upper }, { "tenantId", t }, { "name", "Haus A" }, { "credentialId", nullptr } } } });
    EXPECT_EQ(
        resolve(), R"({"credentialId":")" + project_login + R"(","source":"tenant","sourceName":"Klinik"})");

    ipc.call("connection_save",
        Json { { "connection",
            { { "id", c }, { "tenantId", t }, { "folderId", lower }, { "name", "Drucker" },
                { "protocol", "ssh" }, { "host", "10.0.0.1" }, { "credentialId", own_login } } } });
    EXPECT_EQ(
        resolve(), R"({"credentialId":")" + own_login + R"(","source":"connection","sourceName":null})");

    // Deleting a credential clears the references to it; nothing is left along the chain.
    ipc.call("credential_delete", Json { { "id", own_login } });
    ipc.call("credential_delete", Json { { "id", project_login } });
    EXPECT_EQ(resolve(), R"({"credentialId":null,"source":null,"sourceName":null})");
}
