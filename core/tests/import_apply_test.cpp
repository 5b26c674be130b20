/*
 * Runs Royal TS objects through import_royal_objects into a store and checks what a successful
 * import writes and that a failed one leaves the rows as they were. The objects come from the
 * shared fixture document, parsed and stripped of trashed entries, or from small lists built with
 * folder(). SQLite triggers provoke failures at a chosen row, in the middle of the import's single
 * transaction. Comparing all_rows() before and after shows leftovers, and in_transaction() shows
 * whether a transaction was left open.
 */
#include "import/royal_import.h"

#include "fixtures/royal_fixture.h"
#include "inventory/inventory.h"
#include "store_test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using Props = RoyalProperties;

class RoyalApply : public StoreFixture {
protected:
    std::vector<RoyalObject> fixture_objects()
    {
        return drop_trashed_objects(expect_ok(parse_royal_objects(royal_fixture::document)));
    }

    // Without a tenant the import makes a new project; without a credential it brings in the
    // document's own ones.
    Result<ImportResult> import(std::vector<RoyalObject> const& objects,
        std::optional<std::string> tenant = {}, std::optional<std::string> credential = {})
    {
        return import_royal_objects(m_store, tenant, credential, objects);
    }

    Tree tree() { return expect_ok(store_load_tree(m_store)); }

    // Every table's rows as text (every column converted by SQLite), to show that a failed import
    // changed nothing.
    std::string all_rows()
    {
        std::string rows;
        // The list is fixed: a further table that imports write to has to be added here, or what a
        // failed import leaves in it goes unseen.
        for (auto const* table : { "tenant", "folder", "connection", "credential", "change_log" }) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(m_store.db().handle(), (std::string("SELECT * FROM ") + table).c_str(), -1,
                &statement, nullptr);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                rows += table;
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    // Null for an SQL NULL, which must not reach the std::string constructor and
                    // is therefore spelled out.
                    auto const* text = sqlite3_column_text(statement, i);
                    rows += std::string(",") + (text ? reinterpret_cast<char const*>(text) : "NULL");
                }
                rows += "\n";
            }
            sqlite3_finalize(statement);
        }
        return rows;
    }

    // SQLite reports autocommit as 0 while a transaction is open.
    bool in_transaction() { return sqlite3_get_autocommit(m_store.db().handle()) == 0; }

    // With an owner the credential is private to that connection, and an import must refuse it.
    // The id is read from the record the store hands back.
    std::string save_credential(std::string name, CredentialKind kind, std::optional<std::string> owner = {})
    {
        Credential credential;
        credential.name = std::move(name);
        credential.username = "shared";
        credential.kind = kind;
        credential.owner_connection_id = std::move(owner);
        return expect_ok(store_save_credential(m_store, credential, KeepSecret {})).id;
    }
};

// Returns the first record with exactly this name, case included, and throws when there is none,
// so that a missing record fails the test. The result refers into the vector, which has to outlive
// it: tests keep the tree in a local, or use the result within the expression that loads the tree.
template <typename Record>
Record const& named(std::vector<Record> const& records, std::string_view name)
{
    auto const it = std::ranges::find_if(records, [&](auto const& r) { return r.name == name; });
    if (it == records.end())
        throw std::runtime_error("no record named " + std::string(name));
    return *it;
}

TEST_F(RoyalApply, ImportsTheFixtureIntoANewProject)
{
    auto const result = expect_ok(import(fixture_objects()));
    std::string json;
    ASSERT_TRUE(serialize_import_result(json, result));
    // The project's id is made at run time and spliced into the expected text. The second raw
    // string needs its own delimiter, because its text holds a closing parenthesis followed by a
    // quote, which would end a plain raw string.
    EXPECT_EQ(json,
        R"({"tenantId":")" + result.tenant_id
            + R"js(","folders":5,"connections":8,"credentials":4,"skipped":["Alter FTP (FileTransferConnection)","Fernwartung (TeamViewerConnection)"]})js");
    EXPECT_FALSE(in_transaction());

    auto const t = tree();
    ASSERT_EQ(t.tenants.size(), 1u);
    EXPECT_EQ(t.tenants[0],
        (Tenant { result.tenant_id, "Kunde Nord", "#45c4e6", "Importiert aus Royal TS", {}, 0 }));

    // Dateien refers to this one as "ÄDMIN-CRED", so the lookup has to ignore case for umlauts as
    // well.
    auto const& admin_cred = named(t.credentials, "ädmin-cred");
    EXPECT_EQ(admin_cred.username, "root");
    EXPECT_EQ(admin_cred.notes, "Hauptzugang");
    EXPECT_FALSE(admin_cred.has_secret);
    auto const& server_cred = named(t.credentials, "Server");
    EXPECT_EQ(server_cred.username, "ops");
    auto const& upper_server_cred = named(t.credentials, "SERVER");
    // Made from a user name rather than from a credential of the document. Web01 and Web02 share
    // it, which brings the total to four: three from the document and this one.
    auto const& user_cred = named(t.credentials, "Import: Admin");
    EXPECT_EQ(user_cred.username, "Admin");
    EXPECT_EQ(user_cred.notes, "Aus Royal TS importiert – Passwort wird beim ersten Verbinden abgefragt.");
    EXPECT_EQ(user_cred.tenant_id, result.tenant_id);
    EXPECT_EQ(t.credentials.size(), 4u);

    // Child listed first lands under its parent; the cycle and what hangs below it go to the top.
    auto const& server = named(t.folders, "Server");
    EXPECT_EQ(server.parent_id, std::nullopt);
    EXPECT_EQ(server.credential_id, upper_server_cred.id); // the later of two names in another case
    auto const& linux_folder = named(t.folders, "Linux");
    EXPECT_EQ(linux_folder.parent_id, server.id);
    EXPECT_EQ(linux_folder.notes, "Webserver");
    for (auto const* name : { "Zyklus A", "Zyklus B", "Unter A" }) {
        EXPECT_EQ(named(t.folders, name).parent_id, std::nullopt) << name;
        EXPECT_EQ(named(t.folders, name).notes, "") << name;
    }
    EXPECT_EQ(t.folders.size(), 5u);

    ASSERT_EQ(t.connections.size(), 8u);
    auto const& web01 = named(t.connections, "Web01");
    EXPECT_EQ(web01.port, 2222);
    EXPECT_EQ(web01.folder_id, linux_folder.id);
    EXPECT_EQ(web01.credential_id, user_cred.id);
    auto const& web02 = named(t.connections, "Web02");
    EXPECT_EQ(web02.host, "10.0.0.6");
    EXPECT_EQ(web02.port, std::nullopt);
    EXPECT_EQ(web02.credential_id, user_cred.id);
    EXPECT_EQ(named(t.connections, "Switch").protocol, Protocol::Telnet);
    EXPECT_EQ(named(t.connections, "Switch").port, std::nullopt);
    EXPECT_EQ(named(t.connections, "Konsole").protocol, Protocol::Serial);
    EXPECT_EQ(named(t.connections, "Konsole").host, "/dev/ttyUSB0");
    EXPECT_EQ(named(t.connections, "Dateien").protocol, Protocol::Sftp);
    EXPECT_EQ(named(t.connections, "Dateien").credential_id, admin_cred.id); // "ÄDMIN-CRED"
    auto const& rdp = named(t.connections, "Terminalserver");
    EXPECT_EQ(rdp.folder_id, server.id);
    EXPECT_EQ(rdp.port, std::nullopt);
    // Terminalserver ends up with "Server", while the folder of that name and Kamera get "SERVER":
    // the two credentials must not be merged although their names differ only in case.
    EXPECT_EQ(rdp.credential_id, server_cred.id);
    // nlohmann::json keeps object keys sorted by default, so the dump has a fixed order and can be
    // compared as text.
    EXPECT_EQ(nlohmann::json(rdp.settings).dump(),
        R"({"domain":"FIRMA","gatewayHost":"gw.example.test","redirectClipboard":true,"redirectPrinters":false,"resolution":"1920x1080","smartSizing":true})");
    EXPECT_EQ(named(t.connections, "Kamera").port, 5901);
    EXPECT_EQ(named(t.connections, "Kamera").credential_id, upper_server_cred.id);
    auto const& web = named(t.connections, "Router");
    EXPECT_EQ(web.port, 443);
    EXPECT_TRUE(web.favorite);
    EXPECT_EQ(web.notes, "Zugang & Info <b>fett</b> AB");
    EXPECT_EQ(nlohmann::json(web.settings).dump(), R"({"ignoreCertErrors":true})");
    EXPECT_EQ(web01.settings, SettingsMap {});

    // Each record wrote its change-log row inside the same transaction.
    EXPECT_EQ(change_rows(), 1 + 4 + 5 + 8);
}

TEST_F(RoyalApply, AChosenCredentialGoesToTheProtocolsItSuits)
{
    auto const key = save_credential("Schlüssel", CredentialKind::Key);
    auto const result = expect_ok(import(fixture_objects(), std::nullopt, key));
    EXPECT_EQ(result.credentials, 1u); // only the user name of Web01 and Web02
    auto const t = tree();
    auto const& user_cred = named(t.credentials, "Import: Admin");
    // The key reaches the SFTP connection alone. Web01 and Web02 keep the credential made from
    // their user name, which goes before the chosen one. Terminalserver and Kamera get none here,
    // but do get the password chosen further down.
    std::map<std::string, std::optional<std::string>> expected { { "Web01", user_cred.id },
        { "Web02", user_cred.id }, { "Dateien", key }, { "Terminalserver", {} }, { "Kamera", {} },
        { "Switch", {} }, { "Konsole", {} }, { "Router", {} } };
    for (auto const& [name, credential] : expected)
        EXPECT_EQ(named(t.connections, name).credential_id, credential) << name;
    // The document's credentials are not taken, so the folder's reference finds nothing.
    EXPECT_EQ(named(t.folders, "Server").credential_id, std::nullopt);
    // The chosen key and the credential made from the user name.
    EXPECT_EQ(t.credentials.size(), 2u);

    auto const password = save_credential("Gemeinsam", CredentialKind::Password);
    // Importing into the existing project adds a second set of connections beside the first. Each
    // name now occurs twice, so the connections are picked by credential below; named() would stop
    // at the first match.
    expect_ok(import(fixture_objects(), result.tenant_id, password));
    auto const again = tree();
    std::vector<std::string> with_password;
    for (auto const& c : again.connections)
        if (c.credential_id == password)
            with_password.push_back(c.name);
    // Sorted so that the comparison does not depend on the order in which the tree is loaded.
    std::ranges::sort(with_password);
    EXPECT_EQ(with_password, (std::vector<std::string> { "Dateien", "Kamera", "Terminalserver" }));
    EXPECT_EQ(again.tenants.size(), 1u);
}

TEST_F(RoyalApply, RefusesAMissingOrPrivateCredentialBeforeWriting)
{
    // Puts a row in place first, so that a refused import that cleared or changed existing data
    // would show up too.
    expect_ok(store_save_tenant(m_store, Tenant { .name = "Vorher" }));
    // No connection with this id exists; having an owner at all is what makes the credential
    // private.
    auto const owned = save_credential("Privat", CredentialKind::Password, "some-connection");
    auto const before = all_rows();
    // Both ids have to give the same message, so a private credential looks just like an absent
    // one.
    for (auto const& id : { owned, std::string("fehlt") }) {
        auto const result = import(fixture_objects(), std::nullopt, id);
        ASSERT_FALSE(result);
        EXPECT_EQ(core_error_text(result.error()), "Nicht gefunden: Credentials " + id);
    }
    EXPECT_EQ(all_rows(), before);
}

TEST_F(RoyalApply, AnyFailureLeavesEveryTableAsItWas)
{
    expect_ok(store_save_tenant(m_store, Tenant { .name = "Vorher" }));
    auto const before = all_rows();

    // An id that matches no project is an error; the import does not fall back to making a new
    // one.
    auto const unknown = import(fixture_objects(), std::string("kein-projekt"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(core_error_text(unknown.error()), "Nicht gefunden: Projekt kein-projekt");
    EXPECT_EQ(all_rows(), before);
    EXPECT_FALSE(in_transaction());

    // The last connection of the document cannot be saved.
    execute("CREATE TRIGGER fail_last BEFORE INSERT ON connection WHEN NEW.name = 'Router' "
            "BEGIN SELECT RAISE(ABORT, 'erzwungen'); END");
    // By the time the trigger aborts, rows of this import are already in the tables, so equal rows
    // afterwards prove a rollback and not just an early refusal.
    auto const failed = import(fixture_objects());
    ASSERT_FALSE(failed);
    EXPECT_EQ(core_error_text(failed.error()), "Datenbankfehler: erzwungen");
    EXPECT_EQ(all_rows(), before);
    EXPECT_FALSE(in_transaction());
    execute("DROP TRIGGER fail_last");

    // A COMMIT that fails (a deferred constraint) leaves its transaction open; it is rolled back.
    execute(
        "CREATE TABLE guard(ref TEXT REFERENCES tenant(id) DEFERRABLE INITIALLY DEFERRED);"
        "CREATE TRIGGER break_commit AFTER INSERT ON connection BEGIN INSERT INTO guard VALUES ('x'); END");
    // Each connection insert adds a guard row whose ref 'x' matches no tenant. The deferred check
    // lets all the inserts through and fails only at COMMIT, so the error comes from the very last
    // step of the import.
    auto const uncommitted = import(fixture_objects());
    ASSERT_FALSE(uncommitted);
    EXPECT_EQ(core_error_text(uncommitted.error()), "Datenbankfehler: FOREIGN KEY constraint failed");
    EXPECT_FALSE(in_transaction());
    EXPECT_EQ(all_rows(), before);
    execute("DROP TRIGGER break_commit");
    // The same document goes in once the trigger is gone, so the failures before it have left the
    // connection usable.
    EXPECT_TRUE(import(fixture_objects()));
}

// Builds a folder object for the hand-made lists. An empty id or parent leaves the property out
// instead of setting it to an empty text.
RoyalObject folder(std::string id, std::string parent, std::string name)
{
    Props props { { "Name", name } };
    if (!id.empty())
        props.insert_or_assign("ID", id);
    if (!parent.empty())
        props.insert_or_assign("ParentID", parent);
    return { "RoyalFolder", std::move(props) };
}

// The saves of an import run without savepoints of their own, so a save that fails half-way (its row
// written, its change-log row refused) leaves that row in the transaction: the rollback still has to
// take back everything, from the first row to the half-written one.
TEST_F(RoyalApply, ASaveFailingHalfWayLeavesNothing)
{
    expect_ok(store_save_tenant(m_store, Tenant { .name = "Vorher" }));
    auto const before = all_rows();
    struct Case {
        char const* entity;
        char const* table;
    };
    for (auto const [entity, table] :
        { Case { "connection", "connection" }, Case { "credential", "credential" } }) {
        SCOPED_TRACE(entity);
        // The second record's row is in when its log entry fails.
        execute(fmt::format("CREATE TRIGGER half_way BEFORE INSERT ON change_log WHEN NEW.entity = '{}' "
                            "AND (SELECT count(*) FROM {}) >= 2 BEGIN SELECT RAISE(ABORT, 'halb'); END",
            entity, table));
        // The first record's log entry sees a count of 1 and passes; the second sees 2 and is
        // refused, with its own row already inserted.
        auto const failed = import(fixture_objects());
        ASSERT_FALSE(failed);
        EXPECT_EQ(core_error_text(failed.error()), "Datenbankfehler: halb");
        EXPECT_EQ(all_rows(), before);
        EXPECT_FALSE(in_transaction());
        // Dropped so that the next round can create a trigger of the same name for the other
        // table.
        execute("DROP TRIGGER half_way");
    }

    // Saves outside an import keep their savepoints: the refused log entry takes the row back too.
    execute("CREATE TRIGGER no_log BEFORE INSERT ON change_log BEGIN SELECT RAISE(ABORT, 'nein'); END");
    EXPECT_FALSE(store_save_tenant(m_store, Tenant { .name = "Allein" }));
    EXPECT_EQ(all_rows(), before);
}

// A folder left out in the passes goes without any row of its own; when its failure ended SQLite's
// transaction, the rest of the import would commit row by row, so the import fails instead.
TEST_F(RoyalApply, AFolderLeftOutLeavesNoRowAndALostTransactionFailsTheImport)
{
    // The folder's row is in before its log entry, so the trigger can find it by name.
    // RAISE(ABORT) undoes only the statement that fired it and keeps the transaction open, which
    // leaves the folder's row for the import to take back.
    execute("CREATE TRIGGER no_folder_log BEFORE INSERT ON change_log WHEN NEW.entity = 'folder' AND "
            "NEW.entity_id = (SELECT id FROM folder WHERE name = 'kaputt') BEGIN SELECT RAISE(ABORT, "
            "'nein'); END");
    auto const result = expect_ok(import({
        folder("k", "", "kaputt"),
        folder("k1", "k", "unter kaputt"),
    }));
    // Only "unter kaputt" counts. Its parent was never kept, so it moves to the top level instead
    // of being lost with it.
    EXPECT_EQ(result.folders, 1u);
    EXPECT_EQ(query_int(m_store.db(), "SELECT count(*) FROM folder WHERE name = 'kaputt'"), 0);
    EXPECT_EQ(named(tree().folders, "unter kaputt").parent_id, std::nullopt);
    execute("DROP TRIGGER no_folder_log");

    auto const before = all_rows();
    // Unlike ABORT, RAISE(ROLLBACK) ends the whole transaction and takes folder A with it. B and
    // the connection come later in the list and are the rows that could slip in on their own.
    execute("CREATE TRIGGER lose_all BEFORE INSERT ON folder WHEN NEW.name = 'kaputt' "
            "BEGIN SELECT RAISE(ROLLBACK, 'alles weg'); END");
    auto const lost = import({
        folder("a", "", "A"),
        folder("k", "", "kaputt"),
        folder("b", "", "B"),
        { "RoyalSSHConnection", Props { { "Name", "nach" }, { "URI", "host" } } },
    });
    ASSERT_FALSE(lost);
    EXPECT_EQ(core_error_text(lost.error()), "Datenbankfehler: alles weg");
    EXPECT_EQ(all_rows(), before);
    EXPECT_FALSE(in_transaction());
}

TEST_F(RoyalApply, AnEmptyDocumentMakesAnEmptyProject)
{
    auto const result = expect_ok(import({}));
    // The id is made at run time, so the result is compared against its own; the counts and the
    // empty skipped list are what is tested.
    EXPECT_EQ(result, (ImportResult { result.tenant_id, 0, 0, 0, {} }));
    // No object gives the project a name here, so it takes the fallback name.
    EXPECT_EQ(named(tree().tenants, "Royal TS Import").id, result.tenant_id);
}

TEST_F(RoyalApply, FoldersAreMadeInTheOrderOfThePasses)
{
    execute("CREATE TRIGGER fail_folder BEFORE INSERT ON folder WHEN NEW.name = 'kaputt' "
            "BEGIN SELECT RAISE(ABORT, 'nein'); END");
    auto const result = expect_ok(import({
        { "RoyalDocument", Props { { "ID", "doc" } } },
        folder("c", "b", "C"),
        folder("a", "doc", "A"),
        folder("b", "a", "B"),
        folder("d", "b", "D"),
        folder("self", "self", "Selbst"),
        folder("k", "", "kaputt"),
        folder("k1", "k", "unter kaputt"),
        folder("dup", "", "Dup 1"),
        folder("", "dup", "unter Dup"),
        folder("dup", "", "Dup 2"),
    }));
    // Nine rows are created, yet the count is 7: the two folders with ID dup count once, and the
    // one without an ID does not count.
    EXPECT_EQ(result.folders, 7u); // a, b, c, d, self, k1, dup: each ID once
    // SQLite hands out growing rowids while nothing is deleted, so this gives the order in which
    // the folders were made.
    auto statement = expect_ok(m_store.db().prepare("SELECT name FROM folder ORDER BY rowid"));
    std::vector<std::string> order;
    while (expect_ok(statement.step()))
        order.push_back(expect_ok(statement.column_text(0)));
    // The first pass follows the list: C waits for b; A, B and D are made; Selbst and "unter
    // kaputt" wait; then come Dup 1, "unter Dup" and Dup 2. The next pass makes C. Selbst waits
    // for itself and "unter kaputt" for a folder that failed, so neither can ever be resolved, and
    // both are made last, at the top level.
    EXPECT_EQ(order,
        (std::vector<std::string> {
            "A", "B", "D", "Dup 1", "unter Dup", "Dup 2", "C", "Selbst", "unter kaputt" }));

    auto const t = tree();
    // Its ParentID names the document object, which is not a folder, so A has no parent.
    EXPECT_EQ(named(t.folders, "A").parent_id, std::nullopt);
    EXPECT_EQ(named(t.folders, "B").parent_id, named(t.folders, "A").id);
    EXPECT_EQ(named(t.folders, "C").parent_id, named(t.folders, "B").id);
    // Dup 2 did not exist yet when this folder was made, so the ID dup still meant Dup 1.
    EXPECT_EQ(named(t.folders, "unter Dup").parent_id, named(t.folders, "Dup 1").id);
    EXPECT_EQ(named(t.folders, "Selbst").parent_id, std::nullopt);
    EXPECT_EQ(named(t.folders, "unter kaputt").parent_id, std::nullopt);
}

} // namespace
