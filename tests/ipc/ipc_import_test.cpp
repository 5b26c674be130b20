#include "ipc_support.h"

#include "fixtures/royal_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <sys/resource.h>
#include <zlib.h>

namespace {

using namespace royal_fixture;

// Every row of the inventory tables and the change log, read over a connection of our own, which sees
// committed rows only.
std::string committed_rows(std::filesystem::path const& file, std::string const& before_sql = {})
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + file.native());
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    sqlite3_busy_timeout(raw, 2000);
    if (!before_sql.empty() && sqlite3_exec(raw, before_sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(raw));
    std::string rows;
    for (auto const* table : { "tenant", "folder", "connection", "credential", "change_log" }) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(raw, (std::string("SELECT * FROM ") + table).c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            rows += table;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                auto const* text = sqlite3_column_text(statement, i);
                rows += std::string(",") + (text ? reinterpret_cast<char const*>(text) : "NULL");
            }
            rows += "\n";
        }
        sqlite3_finalize(statement);
    }
    return rows;
}

class IpcImport : public testing::Test {
protected:
    void SetUp() override { set_up_vault(ipc); }

    std::string file(std::string const& name, std::vector<std::uint8_t> const& bytes)
    {
        auto const path = dir.path() / name;
        write_bytes(path, bytes);
        return path.string();
    }

    std::filesystem::path database() const { return data.path() / "vantorel.db"; }

    static Json const& named(Json const& list, std::string const& name)
    {
        for (auto const& record : list)
            if (record["name"] == name)
                return record;
        throw std::runtime_error("no record named " + name);
    }

    TempDir data;
    TempDir dir;
    IpcProcess ipc { data.path() };
};

TEST_F(IpcImport, PreviewIsTheSameForPlainGzipAndZip)
{
    auto const plain
        = ipc.call("import_royalts_preview", Json { { "path", file("a.rtsx", bytes_of(document)) } });
    EXPECT_EQ(plain.dump(),
        R"({"documentName":"Kunde Nord","folders":5,"credentials":3,)"
        R"("connections":{"ssh":2,"sftp":1,"rdp":1,"vnc":1,"telnet":1,"serial":1,"web":1},)"
        R"("unsupported":["FileTransferConnection: 1","TeamViewerConnection: 1"],"passwordsMissing":3})");
    auto const gz = ipc.call("import_royalts_preview", Json { { "path", file("b.rtsz", gzip(document)) } });
    auto const zipped = ipc.call("import_royalts_preview",
        Json { { "path", file("c.rtsz", zip_of(dir.path(), { { "x.xml", std::string(document) } })) } });
    EXPECT_EQ(gz, plain);
    EXPECT_EQ(zipped, plain);
    // The preview never wrote anything.
    EXPECT_EQ(committed_rows(database()), "");
}

TEST_F(IpcImport, PreviewFailuresReachTheUserAsTheyAre)
{
    auto const missing = (dir.path() / "fehlt.rtsx").string();
    EXPECT_EQ(ipc.call("import_royalts_preview", Json { { "path", missing } }), "Nicht gefunden: " + missing);
    EXPECT_EQ(ipc.call("import_royalts_preview", Json { { "path", file("x.rtsx", bytes_of("kein XML")) } }),
        "Die Datei ist kein lesbares Royal-TS-Dokument. Mit Kennwort verschlüsselte Dokumente bitte in Royal "
        "TS "
        "zuerst ohne Dokumentkennwort speichern.");
    EXPECT_EQ(ipc.call("import_royalts_preview", Json { { "path", file("y.rtsx", bytes_of("<R><F></G>")) } }),
        "XML: Zeile 1: End-Tag </G> passt nicht zu <F>");
    // A device has no size to check first; its bytes are counted. Reading 256 MB takes long on a
    // loaded machine, so these replies get more time than the default.
    auto const slow_call = [&](std::string const& cmd, Json const& args) {
        return ipc.reply(ipc.send(cmd, args), std::chrono::minutes(2))["error"];
    };
    EXPECT_EQ(slow_call("import_royalts_preview", Json { { "path", "/dev/zero" } }),
        "Die Datei ist zu groß für einen Import (höchstens 256 MB).");
    EXPECT_EQ(slow_call("import_royalts_apply", Json { { "path", "/dev/zero" }, { "tenantId", nullptr } }),
        "Die Datei ist zu groß für einen Import (höchstens 256 MB).");
}

TEST_F(IpcImport, ApplyWritesTheTreeInOneGo)
{
    auto const path = file("a.rtsx", bytes_of(document));
    auto const result = ipc.call("import_royalts_apply",
        Json { { "path", path }, { "tenantId", nullptr }, { "credentialId", nullptr } });
    ASSERT_TRUE(result.is_object()) << result.dump();
    auto const tenant = result["tenantId"].get<std::string>();
    EXPECT_EQ(result.dump(),
        R"({"tenantId":")" + tenant
            + R"js(","folders":5,"connections":8,"credentials":4,"skipped":["Alter FTP (FileTransferConnection)","Fernwartung (TeamViewerConnection)"]})js");

    auto const tree = ipc.call("tree_load");
    ASSERT_EQ(tree["tenants"].size(), 1u);
    EXPECT_EQ(tree["tenants"][0]["name"], "Kunde Nord");
    auto const& server = named(tree["folders"], "Server");
    auto const& linux_folder = named(tree["folders"], "Linux");
    EXPECT_EQ(linux_folder["parentId"], server["id"]);
    auto const& shared = named(tree["credentials"], "Import: Admin");
    EXPECT_EQ(named(tree["connections"], "Web01")["credentialId"], shared["id"]);
    EXPECT_EQ(named(tree["connections"], "Web02")["credentialId"], shared["id"]);
    EXPECT_EQ(named(tree["connections"], "Web01")["folderId"], linux_folder["id"]);
    EXPECT_EQ(named(tree["connections"], "Terminalserver")["settings"].dump(),
        R"({"domain":"FIRMA","gatewayHost":"gw.example.test","redirectClipboard":true,"redirectPrinters":false,"resolution":"1920x1080","smartSizing":true})");
    EXPECT_EQ(named(tree["connections"], "Router")["settings"].dump(), R"({"ignoreCertErrors":true})");
    for (auto const& connection : tree["connections"])
        EXPECT_NE(connection["name"], "Alter Server");
    for (auto const& folder : tree["folders"])
        EXPECT_NE(folder["name"], "Alt");

    // A second import into the same project adds to it.
    auto const again = ipc.call("import_royalts_apply",
        Json { { "path", file("b.rtsz", gzip(document)) }, { "tenantId", tenant },
            { "credentialId", nullptr } });
    EXPECT_EQ(again["tenantId"], tenant);
    EXPECT_EQ(ipc.call("tree_load")["connections"].size(), 16u);
}

TEST_F(IpcImport, AFailedApplyLeavesEveryTableAsItWas)
{
    ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "Bestand" } } } });
    auto const path = file("a.rtsx", bytes_of(document));
    auto const before = committed_rows(database());

    EXPECT_EQ(ipc.call("import_royalts_apply", Json { { "path", path }, { "tenantId", "kein-projekt" } }),
        "Nicht gefunden: Projekt kein-projekt");
    EXPECT_EQ(committed_rows(database()), before);

    committed_rows(database(),
        "CREATE TRIGGER fail_last BEFORE INSERT ON connection WHEN NEW.name = 'Router' "
        "BEGIN SELECT RAISE(ABORT, 'erzwungen'); END");
    EXPECT_EQ(ipc.call("import_royalts_apply", Json { { "path", path }, { "tenantId", nullptr } }),
        "Datenbankfehler: erzwungen");
    committed_rows(database(), "DROP TRIGGER fail_last");
    EXPECT_EQ(committed_rows(database()), before);

    // No transaction stayed open: the next command writes and is seen at once.
    ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "Danach" } } } });
    EXPECT_NE(committed_rows(database()).find("Danach"), std::string::npos);
}

// The resident memory of a process from the kernel's accounting, in bytes: "VmRSS" now or "VmHWM",
// its peak since the last reset_peak.
std::size_t memory_of(pid_t pid, std::string_view field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    throw std::runtime_error("no " + std::string(field) + " for " + std::to_string(pid));
}

void reset_peak(pid_t pid)
{
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

// head, then unit `count` times, then tail, written in pieces (plain, or as one gzip stream) so that
// the test never holds the document; answers the document's size.
std::size_t write_document(std::filesystem::path const& path, std::string_view head, std::string_view unit,
    std::size_t count, std::string_view tail, bool packed)
{
    std::ofstream out(path, std::ios::binary);
    z_stream stream {};
    if (packed
        && deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
            != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::vector<char> packed_out(1 << 20);
    auto const put = [&](std::string_view text, bool last) {
        if (!packed) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            return;
        }
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        stream.avail_in = static_cast<uInt>(text.size());
        int rc = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(packed_out.data());
            stream.avail_out = static_cast<uInt>(packed_out.size());
            rc = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.write(packed_out.data(), static_cast<std::streamsize>(packed_out.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (last && rc != Z_STREAM_END));
    };
    std::string block;
    for (std::size_t i = 0; i < 65536; ++i)
        block += unit;
    put(head, false);
    for (std::size_t left = count; left > 0;) {
        auto const n = std::min<std::size_t>(left, 65536);
        put(std::string_view(block).substr(0, n * unit.size()), false);
        left -= n;
    }
    put(tail, true);
    if (packed)
        deflateEnd(&stream);
    return head.size() + unit.size() * count + tail.size();
}

struct CostCase {
    char const* label;
    std::string_view head;
    std::string_view unit;
    std::size_t count;
    std::string_view tail;
    bool packed;
    std::string_view reply;
};

// Documents whose parse once took gigabytes and minutes: each stops at its cap with the cap's text,
// and neither the preview nor the apply takes more memory than a small multiple of the document.
TEST_F(IpcImport, ParseCostStaysWithinTheCapsAndASmallMultipleOfTheDocument)
{
#ifdef VANTOREL_SANITIZED
    GTEST_SKIP()
        << "the sanitizer's quarantine keeps freed memory resident, so a peak says nothing here, and "
           "its checks make these documents run past the test's time";
#endif
    std::vector<CostCase> const rows {
        { "nested_in_gzip", "", "<a>", 80'000'000, "", true,
            "Das Dokument ist zu tief verschachtelt für einen Import (höchstens 1.000 Ebenen)." },
        { "empty_objects", "<r>", "<a/>", 60'000'000, "</r>", false,
            "Das Dokument enthält zu viele Objekte für einen Import (höchstens 500.000)." },
        { "tiny_objects", "<r>", "<o><p>x</p></o>", 16'000'000, "</r>", false,
            "Das Dokument enthält zu viele Objekte für einen Import (höchstens 500.000)." },
        { "one_object_of_many_properties", "<r><o>", "<p>x</p>", 6'000'000, "</o></r>", false,
            "Das Dokument enthält zu viele Eigenschaften für einen Import (höchstens 5.000.000)." },
        { "elements_inside_a_property", "<r><o><p>", "<a/>", 30'000'000, "</p></o></r>", false,
            "Das Dokument enthält zu viele Elemente für einen Import (höchstens 20.000.000)." },
    };
    auto const pid = ipc.pid();
    for (auto const& row : rows) {
        SCOPED_TRACE(row.label);
        auto const path = dir.path() / (std::string(row.label) + (row.packed ? ".rtsz" : ".rtsx"));
        auto const size = write_document(path, row.head, row.unit, row.count, row.tail, row.packed);
        for (auto const* command : { "import_royalts_preview", "import_royalts_apply" }) {
            reset_peak(pid);
            auto const before = memory_of(pid, "VmRSS");
            // Reading a document of 240 MB takes a while on a loaded machine.
            auto const reply
                = ipc.reply(ipc.send(command, Json { { "path", path.string() }, { "tenantId", nullptr } }),
                    std::chrono::minutes(2));
            EXPECT_EQ(reply["error"], row.reply) << command;
            auto const peak = memory_of(pid, "VmHWM") - before;
            std::printf(
                "%-32s %-24s document %4zu MB, peak +%4zu MB\n", row.label, command, size >> 20, peak >> 20);
            EXPECT_LT(peak, 2 * size + (160u << 20)) << command;
            EXPECT_LT(peak, 768u << 20) << command;
        }
        std::filesystem::remove(path);
    }
    EXPECT_EQ(committed_rows(database()), "");
}

// A command whose body throws (here: memory runs out under a limit) still gets its one reply, and the
// harness goes on answering.
TEST_F(IpcImport, ACommandThatRunsOutOfMemoryIsAnsweredWithAnError)
{
#ifdef VANTOREL_SANITIZED
    GTEST_SKIP() << "the sanitizer reserves its shadow memory, so an address-space cap says nothing here";
#endif
    auto const path = dir.path() / "gross.rtsx";
    // 200 MB without a byte on disk: reading it starts with room for all of it.
    std::ofstream(path).close();
    std::filesystem::resize_file(path, 200u << 20);
    auto const pid = ipc.pid();
    // Only the soft limit, so that it can be lifted again whatever limits the test itself runs under.
    rlimit before {};
    ASSERT_EQ(::prlimit(pid, RLIMIT_AS, nullptr, &before), 0);
    rlimit const limited { std::min<rlim_t>(memory_of(pid, "VmSize") + (64u << 20), before.rlim_max),
        before.rlim_max };
    ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &limited, nullptr), 0);

    auto const preview = ipc.send("import_royalts_preview", Json { { "path", path.string() } });
    auto const apply
        = ipc.send("import_royalts_apply", Json { { "path", path.string() }, { "tenantId", nullptr } });
    // Calls are answered in order, so once the next one is, the two before it have been.
    EXPECT_EQ(ipc.call("vault_status").dump(), R"({"initialized":true,"unlocked":true,"remembered":false})");
    for (auto const id : { preview, apply })
        EXPECT_EQ(ipc.reply(id, std::chrono::milliseconds(0)).dump(),
            Json({ { "id", id }, { "ok", false }, { "error", "Nicht genug Arbeitsspeicher." } }).dump());

    ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &before, nullptr), 0);
    EXPECT_EQ(ipc.call("import_royalts_preview",
                  Json { { "path", file("a.rtsx", bytes_of(document)) } })["documentName"],
        "Kunde Nord");
    // The failed apply left no transaction open on the database: the next one commits.
    auto const applied = ipc.call("import_royalts_apply",
        Json { { "path", file("b.rtsx", bytes_of(document)) }, { "tenantId", nullptr } });
    ASSERT_TRUE(applied.is_object()) << applied.dump();
    EXPECT_EQ(applied["folders"], 5);
    EXPECT_NE(committed_rows(database()), "");
}

TEST(IpcImportLocked, NeedsTheVaultOpen)
{
    TempDir data;
    IpcProcess ipc { data.path() };
    EXPECT_EQ(
        ipc.call("import_royalts_preview", Json { { "path", "/nonexistent" } }), "Der Tresor ist gesperrt.");
    EXPECT_EQ(
        ipc.call("import_royalts_apply", Json { { "path", "/nonexistent" } }), "Der Tresor ist gesperrt.");
}

} // namespace
