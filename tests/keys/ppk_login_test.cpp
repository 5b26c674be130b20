#include "ssh_harness.h"

#include "fixtures/reply.h"

#include <gtest/gtest.h>

#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string read_text(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PuTTY v3 key (Argon2id, AES) logs in through ssh_open; without its passphrase the login prompt's
// text comes back.
TEST(PpkLogin, AVersion3KeyLogsInToTheSshFixture)
{
    FixtureDir server_dir;
    Sshd sshd(server_dir.path());
    ASSERT_TRUE(sshd.running());
    fs::path const fixtures = VANTOREL_PPK_FIXTURES;
    sshd.authorize(read_text(fixtures / "ed25519-v3-argon2id.pub"));

    FixtureDir data;
    IpcProcess ipc(data.path());
    ASSERT_TRUE(
        ipc.call("vault_setup", Json { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } })
            .is_null());
    auto const saved_tenant
        = ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } });
    auto const tenant = text_at(saved_tenant, "/id");
    ASSERT_FALSE(tenant.empty()) << saved_tenant.dump();
    auto const key = read_text(fixtures / "ed25519-v3-argon2id.ppk");
    ASSERT_FALSE(key.empty());

    struct Row {
        Json passphrase;
        char const* message; // null: connected
    };
    int channel = 1;
    for (auto const& row : { Row { "geheim", nullptr },
             Row { nullptr, "Der private Schlüssel ist mit einer Passphrase geschützt." },
             Row { "falsch", "Die Passphrase für den privaten Schlüssel ist falsch." } }) {
        auto const credential = ipc.call("credential_save",
            Json { { "credential",
                       { { "id", "" }, { "tenantId", tenant }, { "name", "K" },
                           { "username", getpwuid(getuid())->pw_name }, { "kind", "key" } } },
                { "secret", key }, { "passphrase", row.passphrase } });
        auto const connection = ipc.call("connection_save",
            Json { { "connection",
                { { "id", "" }, { "tenantId", tenant }, { "name", "S" }, { "protocol", "ssh" },
                    { "host", "127.0.0.1" }, { "port", sshd.port() },
                    { "credentialId", member(credential, "/id") }, { "settings", Json::object() } } } });
        auto const session = "p:" + std::to_string(channel);
        auto const from = ipc.other_lines().size();
        ASSERT_TRUE(ipc.call("ssh_open",
                           Json { { "sessionId", session }, { "connectionId", member(connection, "/id") },
                               { "login", nullptr }, { "cols", 80 }, { "rows", 24 },
                               { "onData", "__CHANNEL__:" + std::to_string(channel) } })
                        .is_null());
        ++channel;
        auto const mine = [&](Json const& line) {
            return line.value("event", "").starts_with("s") && member(line, "/payload/sessionId") == session;
        };
        auto line = ipc.wait_for(mine, 30s, from);
        if (line.value("event", "") == "ssh://hostkey") {
            ipc.call("ssh_hostkey_answer", Json { { "sessionId", session }, { "accept", true } });
            line = ipc.wait_for(
                [&](Json const& l) { return mine(l) && l.value("event", "") == "session://state"; }, 30s,
                from);
        }
        auto const state = member(line, "/payload");
        if (!row.message) {
            EXPECT_EQ(member(state, "/state"), "connected") << state.dump();
            ipc.call("term_close", Json { { "sessionId", session } });
            continue;
        }
        EXPECT_EQ(member(state, "/state"), "error");
        EXPECT_EQ(member(state, "/message"), row.message);
    }
}

} // namespace
