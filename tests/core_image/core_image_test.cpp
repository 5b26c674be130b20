/*
 * Drives the harness process over its IPC pipe through logins, vault changes and reveals, then
 * takes a core image of the running process and searches it for the secrets it was given. Two
 * tests share the helpers at the top. The first uses a fixture with a local sshd, whose helpers
 * store credentials and connections, open sessions on them and wait for their state events; the
 * second needs no server and looks only at revealed passwords. In both, the image is taken while
 * the harness still runs, so finish() comes after the last search. The secrets also live in the
 * test's own memory, which does not matter because the image is of the harness's pid.
 */
#include "core_image.h"
#include "ssh_harness.h"

#include "fixtures/reply.h"

#include <gtest/gtest.h>

#include <fstream>
#include <pwd.h>
#include <sodium.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The account whose keys the sshd accepts: key logins use this name, while password logins use the
// separate test user in m_user.
std::string current_user()
{
    return getpwuid(getuid())->pw_name;
}

// Random letters and digits, so that no other text of the process can hold a run of them by chance.
std::string random_text(std::size_t length)
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text(length, 'x');
    // sizeof counts the terminating NUL, so the alphabet of 62 characters has size 63 and the
    // index runs from 0 to 61; without the - 1 a NUL could end up in the text.
    for (auto& c : text)
        c = alphabet[randombytes_uniform(sizeof alphabet - 1)];
    return text;
}

// Keeps the text byte for byte, final newline included. A file that cannot be opened gives an
// empty string, not an error.
std::string read_text(fs::path const& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

auto state_of(std::string const& session_id)
{
    // The id is captured by value because the predicate outlives the argument, for instance when a
    // caller passes a literal. A line without an "event" compares as "" and is passed over.
    return [session_id](Json const& line) {
        return line.value("event", "") == "session://state"
            && member(line, "/payload/sessionId") == session_id;
    };
}

// A day of the harness against one sshd that offers keys, PAM's keyboard-interactive login and SFTP:
// every kind of login, each secret given once, then lock and close; the core image taken afterwards
// must hold none of them in its memory.
class CoreImageDay : public testing::Test {
protected:
    void SetUp() override
    {
        // The file holds the name and the password separated by white space. If it is missing or
        // empty, m_user stays empty and the skip below keeps the test body from running.
        std::ifstream in(VANTOREL_SSH_TEST_USER_FILE);
        in >> m_user >> m_user_password;
        if (m_user.empty())
            GTEST_SKIP() << "password logins need a local test user, which only root can create";
        // sodium_init() returns 1 when the library is already initialised, so only a negative
        // result is a failure. It comes before the first use of random_text().
        ASSERT_GE(sodium_init(), 0);
        ASSERT_TRUE(sshd.running());
    }

    // A key made by ssh-keygen with the given options, authorised for the current user.
    std::string authorised_key(
        std::string const& name, std::string const& options, std::string const& passphrase)
    {
        auto const path = (dir.path() / name).string();
        // The options stand unquoted so that the shell splits them into words. The passphrase
        // stands in single quotes, so it must hold none itself; letters and digits from
        // random_text() fit, and an empty one becomes '' and leaves the key unencrypted.
        auto const made = run_shell("ssh-keygen -q " + options + " -N '" + passphrase + "' -f " + path);
        // An ASSERT cannot be used in a function that returns a value, so a failed ssh-keygen is
        // recorded here and the helper goes on.
        EXPECT_TRUE(made) << options;
        // ssh-keygen writes the public half beside the private one with the suffix .pub. The
        // server gets that half; the private text is returned, to be stored as a credential and
        // later sought in the image.
        sshd.authorize(read_text(path + ".pub"));
        return read_text(path);
    }

    std::string credential(std::string const& username, std::string const& kind, std::string const& secret,
        std::optional<std::string> const& passphrase = std::nullopt)
    {
        // The empty id asks for a new record, whose id comes back in the reply. Without a
        // passphrase the field is sent as null, which is distinct from an empty string. m_tenant
        // must be set before this is called.
        auto const saved = ipc.call("credential_save",
            Json { { "credential",
                       { { "id", "" }, { "tenantId", m_tenant }, { "name", "C" }, { "username", username },
                           { "kind", kind } } },
                { "secret", secret }, { "passphrase", passphrase ? Json(*passphrase) : Json() } });
        return saved.value("id", "");
    }

    // The credential is a Json so that it can be null: such a connection has no stored login, and
    // the caller passes one to terminal() instead.
    std::string connection(std::string const& protocol, Json credential_id)
    {
        auto const saved = ipc.call("connection_save",
            Json { { "connection",
                { { "id", "" }, { "tenantId", m_tenant }, { "name", "Server" }, { "protocol", protocol },
                    { "host", "127.0.0.1" }, { "port", sshd.port() }, { "credentialId", credential_id },
                    { "settings", Json::object() } } } });
        return saved.value("id", "");
    }

    // Answers the host-key question when it comes and returns the session's first state.
    Json first_state(std::string const& session_id, std::size_t from)
    {
        // The question need not come, so the wait ends on whichever is first, the question or a
        // state. Waiting for the question alone would use up the whole timeout when there is none.
        auto const asked = ipc.wait_for(
            [&](Json const& line) {
                return (line.value("event", "") == "ssh://hostkey"
                           && member(line, "/payload/sessionId") == session_id)
                    || state_of(session_id)(line);
            },
            30s, from);
        if (asked.value("event", "") == "ssh://hostkey")
            ipc.call("ssh_hostkey_answer", Json { { "sessionId", session_id }, { "accept", true } });
        // Searches again from the same position. If the line found above was already the state,
        // this finds it once more; if it was the question, this waits for the state that follows
        // the answer.
        return ipc.wait_for(state_of(session_id), 30s, from)["payload"];
    }

    // Opens a terminal, expects its first state, closes it and waits until the server saw it go.
    void terminal(std::string const& session_id, std::string const& connection_id, Json login,
        std::string const& expected)
    {
        // Taken before the open, because events of the session can arrive ahead of the reply to
        // the command and would otherwise be missed.
        auto const from = ipc.other_lines().size();
        // Each terminal gets a channel number of its own, starting at 1. A failed ASSERT leaves
        // only this helper, not the test that called it.
        ASSERT_TRUE(ipc.call("ssh_open",
                           Json { { "sessionId", session_id }, { "connectionId", connection_id },
                               { "login", login }, { "cols", 80 }, { "rows", 24 },
                               { "onData", "__CHANNEL__:" + std::to_string(++m_channel) } })
                        .is_null());
        auto const state = first_state(session_id, from);
        // Only an EXPECT, so a session in the wrong state is still closed below.
        EXPECT_EQ(member(state, "/state"), expected) << session_id << ": " << state.dump();
        ipc.call("term_close", Json { { "sessionId", session_id } });
        // A session that was refused has already reported its end, so there is nothing more to
        // wait for. For a connected one the predicate rejects "connected", so the state seen above
        // cannot satisfy the wait.
        if (expected == "connected")
            ipc.wait_for([&](Json const& line) {
                return state_of(session_id)(line) && member(line, "/payload/state") != "connected";
            });
    }

    void sftp(std::string const& session_id, std::string const& connection_id)
    {
        auto const from = ipc.other_lines().size();
        // Sent without waiting for the reply, since the open may first need the host-key question
        // answered. The id is kept to fetch the reply afterwards.
        int const id = ipc.send("sftp_open",
            Json { { "sessionId", session_id }, { "connectionId", connection_id }, { "login", nullptr } });
        // A null result means that no question came within 5 seconds, which is no failure; the
        // reply below decides whether the open worked.
        auto const asked = ipc.wait_for(
            [&](Json const& line) {
                return line.value("event", "") == "ssh://hostkey"
                    && member(line, "/payload/sessionId") == session_id;
            },
            5s, from);
        if (!asked.is_null())
            ipc.call("ssh_hostkey_answer", Json { { "sessionId", session_id }, { "accept", true } });
        auto const opened = ipc.reply(id, 40s);
        EXPECT_TRUE(is_ok(opened)) << opened.dump();
        auto const listed = ipc.call("sftp_list", Json { { "sessionId", session_id }, { "path", "/" } });
        EXPECT_TRUE(listed.is_array()) << listed.dump();
        EXPECT_TRUE(ipc.call("sftp_close", Json { { "sessionId", session_id } }).is_null());
    }

    // Polls the server's count of connection processes every 50 ms. The deadline turns a
    // connection that never ends into a failed expectation instead of a hanging test.
    void wait_for_server_sessions_to_end()
    {
        auto const deadline = std::chrono::steady_clock::now() + 30s;
        while (sshd.connection_processes() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        EXPECT_EQ(sshd.connection_processes(), 0u) << "a connection outlived its session";
    }

    // The order matters: sshd is built from dir and ipc from data, so each directory must be
    // declared before its user. Destruction runs in reverse, so the harness goes before its data
    // directory and the server before its own.
    FixtureDir dir;
    Sshd sshd { dir.path(), KeyboardInteractive::Yes, SftpSubsystem::Yes };
    FixtureDir data;
    IpcProcess ipc { data.path() };
    std::string m_user;
    std::string m_user_password;
    // Empty until the test has set up the vault and saved a tenant; credential() and connection()
    // put it into their records.
    std::string m_tenant;
    // Last channel number handed out by terminal().
    int m_channel = 0;
};

// Takes two images. The first, with the vault open and the sessions gone, is searched for one
// vault key only; the second, after the password change and the final lock, for each password,
// passphrase and key used on the way.
TEST_F(CoreImageDay, HoldsNoSecretAfterLockAndCloseAndNoKeyWhileUnlocked)
{
#ifdef VANTOREL_SANITIZED
    GTEST_SKIP() << "the sanitizer's shadow memory makes the image tens of gigabytes, and its quarantine "
                    "keeps freed memory readable, so the search says nothing here";
#endif
    auto const master = random_text(40);
    auto const long_master = random_text(2000);
    auto const long_password = random_text(2000);
    auto const pem_passphrase = random_text(24);
    // This passphrase belongs to the fixture key file read below, so it is fixed, while the others
    // are drawn at random.
    auto const ppk_passphrase = std::string("geheim");
    auto const ed25519 = authorised_key("ed25519", "-t ed25519", "");
    auto const sftp_key = authorised_key("sftp", "-t ed25519", "");
    auto const pkcs8 = authorised_key("pkcs8", "-t rsa -b 2048 -m PKCS8", "");
    auto const pem = authorised_key("pem", "-t rsa -b 2048 -m PEM", pem_passphrase);
    auto const ppk = read_text(fs::path(VANTOREL_PPK_FIXTURES) / "ed25519-v3-argon2id.ppk");
    sshd.authorize(read_text(fs::path(VANTOREL_PPK_FIXTURES) / "ed25519-v3-argon2id.pub"));

    // The vault must exist before the tenant, and the tenant before the first credential or
    // connection, as each save below carries its id.
    ASSERT_TRUE(ipc.call("vault_setup", Json { { "password", master }, { "remember", false } }).is_null());
    m_tenant
        = text_at(ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } }), "/id");
    ASSERT_FALSE(m_tenant.empty());

    terminal(
        "password", connection("ssh", credential(m_user, "password", m_user_password)), nullptr, "connected");
    terminal("typed", connection("ssh", nullptr),
        Json { { "username", m_user }, { "password", m_user_password } }, "connected");
    // A user that does not exist, so that the refusal counts against no account that logs in here.
    terminal("failed", connection("ssh", credential("vantorel-niemand", "password", long_password)), nullptr,
        "error");
    terminal("ed25519", connection("ssh", credential(current_user(), "key", ed25519)), nullptr, "connected");
    terminal("pkcs8", connection("ssh", credential(current_user(), "key", pkcs8)), nullptr, "connected");
    terminal("pem", connection("ssh", credential(current_user(), "key", pem, pem_passphrase)), nullptr,
        "connected");
    terminal("ppk", connection("ssh", credential(current_user(), "key", ppk, ppk_passphrase)), nullptr,
        "connected");
    sftp("sftp", connection("sftp", credential(current_user(), "key", sftp_key)));
    wait_for_server_sessions_to_end();

    // Must run before the password change: the keys are unwrapped with the first master password,
    // which is no longer the vault's afterwards.
    auto found_keys = vault_key_secrets(data.path(), master);
    ASSERT_TRUE(found_keys) << found_keys.error();
    auto keys = std::move(*found_keys);
    ASSERT_EQ(keys.size(), 2u);
    {
        // The scope releases this image before the second one is taken into the same directory.
        auto const unlocked = CoreImage::take(ipc.pid(), dir.path());
        // A process that maps too much cannot be imaged, which says nothing about its secrets, so
        // the test is skipped. Other errors fail the assertion below.
        if (!unlocked && unlocked.error().starts_with(CoreImage::too_large))
            GTEST_SKIP() << unlocked.error() << ": FIXME find what maps it";
        ASSERT_TRUE(unlocked) << unlocked.error();
        // Only the first of the two keys is sought while the vault is open; the second joins the
        // search after the lock.
        auto const findings = unlocked->find({ keys[0] });
        EXPECT_TRUE(findings.empty()) << "while unlocked:\n" << describe(findings, keys);
    }

    // The change hands the harness both passwords in one call. Unlocking with the new one then
    // shows that the change took effect and sends the long password once more before the final
    // lock.
    EXPECT_TRUE(
        ipc.call("vault_change_password", Json { { "oldPassword", master }, { "newPassword", long_master } })
            .is_null());
    EXPECT_TRUE(ipc.call("vault_lock").is_null());
    EXPECT_TRUE(
        ipc.call("vault_unlock", Json { { "password", long_master }, { "remember", false } }).is_null());
    EXPECT_TRUE(ipc.call("vault_lock").is_null());
    // Confirms the lock independently of the reply to vault_lock, so that a finding below is not
    // simply due to a vault that was still open.
    auto const status = ipc.call("vault_status");
    EXPECT_EQ(member(status, "/unlocked"), false) << status.dump();

    // The name labels a finding in the output, and the pieces are what is sought. A password is a
    // single piece, while a key file is broken up by private_key_pieces().
    std::vector<SoughtSecret> secrets {
        { "master password", { master } },
        { "master password of 2000", { long_master } },
        { "session password", { m_user_password } },
        { "password of 2000", { long_password } },
        { "passphrase", { pem_passphrase } },
        { "PuTTY passphrase", { ppk_passphrase } },
        { "OpenSSH ed25519 key", private_key_pieces(ed25519) },
        { "OpenSSH ed25519 key of SFTP", private_key_pieces(sftp_key) },
        { "PKCS#8 RSA key", private_key_pieces(pkcs8) },
        { "PEM RSA key", private_key_pieces(pem) },
        { "PuTTY key", private_key_pieces(ppk) },
    };
    // The vault keys read before the password change are sought too. Moving them out is fine here
    // because nothing uses the vector afterwards.
    for (auto& key : keys)
        secrets.push_back(std::move(key));
    auto const image = CoreImage::take(ipc.pid(), dir.path());
    if (!image && image.error().starts_with(CoreImage::too_large))
        GTEST_SKIP() << image.error() << ": FIXME find what maps it";
    ASSERT_TRUE(image) << image.error();
    auto const findings = image->find(secrets);
    EXPECT_TRUE(findings.empty()) << "after lock and close, image of " << image->size() << " bytes:\n"
                                  << describe(findings, secrets);
    EXPECT_EQ(ipc.finish(), 0);
}

// Right after a reveal, with the vault still open: the reply has been read, so no copy of the revealed
// password may stay in the harness (the reply's text, the JSON writer's buffers, the output line).
// One password fits the writers' first buffers, one of 2000 makes them grow.
TEST(CoreImageReveal, KeepsNoCopyOfARevealedPasswordOnceItsReplyIsSent)
{
#ifdef VANTOREL_SANITIZED
    GTEST_SKIP() << "the sanitizer's quarantine keeps freed memory readable, so the search says nothing here";
#endif
    ASSERT_GE(sodium_init(), 0);
    // One directory takes the core images and the other is the harness's data, so the images do
    // not land among the vault's files.
    FixtureDir dir;
    FixtureDir data;
    IpcProcess ipc { data.path() };
    ASSERT_TRUE(
        ipc.call("vault_setup", Json { { "password", random_text(40) }, { "remember", false } }).is_null());
    auto const tenant
        = text_at(ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } }), "/id");
    ASSERT_FALSE(tenant.empty());
    // The list keeps its order: ids is filled in step with it, and the reveal loop pairs both by
    // index.
    std::vector<SoughtSecret> const passwords { { "password", { random_text(40) } },
        { "password of 2000", { random_text(2000) } } };
    std::vector<std::string> ids;
    for (auto const& password : passwords) {
        auto const saved = ipc.call("credential_save",
            Json { { "credential",
                       { { "id", "" }, { "tenantId", tenant }, { "name", "C" }, { "username", "u" },
                           { "kind", "password" } } },
                { "secret", password.pieces[0] }, { "passphrase", nullptr } });
        ids.push_back(saved.value("id", ""));
        ASSERT_FALSE(ids.back().empty()) << saved.dump();
    }
    // The saves alone leave nothing: a copy found below is the reveal's.
    {
        // An assertion rather than an expectation, since a copy left by the saves would make the
        // search after the reveals meaningless.
        auto const saved = CoreImage::take(ipc.pid(), dir.path());
        ASSERT_TRUE(saved) << saved.error();
        auto const findings = saved->find(passwords);
        ASSERT_TRUE(findings.empty()) << "after the saves:\n" << describe(findings, passwords);
    }
    // Comparing the reply with the password proves that it really passed through the harness in
    // plain text; otherwise an empty search result would prove nothing.
    for (std::size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(ipc.call("credential_reveal", Json { { "id", ids[i] } }), passwords[i].pieces[0]);
    // Taken without a lock or another command in between, which could free or overwrite a buffer
    // that still holds the password.
    auto const image = CoreImage::take(ipc.pid(), dir.path());
    ASSERT_TRUE(image) << image.error();
    auto const findings = image->find(passwords);
    EXPECT_TRUE(findings.empty()) << "right after the reveals:\n" << describe(findings, passwords);
    EXPECT_EQ(ipc.finish(), 0);
}

} // namespace
