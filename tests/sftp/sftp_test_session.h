/*
 * Gives SFTP tests a running IPC process with its own data folder, plus helpers that talk to it in
 * JSON. The usual path is to save a credential, save a connection that names it, open a session on
 * that connection, then start transfers or send other commands. Commands get a reply matched by
 * the number that send returned, while host-key questions and transfer progress arrive as separate
 * event lines that the helpers wait for. Folders, process and tenant are new for each test,
 * whereas the sshd is shared by a whole suite through static pointers.
 */
#pragma once

#include "ssh_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// A harness with a vault, a key credential for the current user and helpers to open SFTP sessions and
// run transfers; the servers are the test's own.
class SftpTestSession : public testing::Test {
protected:
    // The vault is set up before the tenant is saved, and a failed assertion here ends the set-up
    // early, so the test body does not run. A derived fixture with its own SetUp must call this
    // one first, or m_tenant stays empty.
    void SetUp() override
    {
        auto const vault = ipc.call(
            "vault_setup", Json { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } });
        ASSERT_TRUE(vault.is_null()) << vault.dump();
        m_tenant = ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } })["id"];
        chmod(work.path().c_str(), 0755);
    }

    std::string credential(Sshd const& server)
    {
        auto const saved = ipc.call("credential_save",
            Json { { "credential",
                       { { "id", "" }, { "tenantId", m_tenant }, { "name", "C" },
                           { "username", getpwuid(getuid())->pw_name }, { "kind", "key" } } },
                { "secret", server.client_key() }, { "passphrase", nullptr } });
        return saved.value("id", "");
    }

    // The port need not be the server's own: tests pass the port of a SlowLink to put it between
    // client and server.
    std::string connection(std::string const& credential_id, std::uint16_t port,
        Json settings = Json::object(), std::string const& host = "127.0.0.1")
    {
        auto const saved = ipc.call("connection_save",
            Json { { "connection",
                { { "id", "" }, { "tenantId", m_tenant }, { "name", "Server" }, { "protocol", "sftp" },
                    { "host", host }, { "port", port }, { "credentialId", credential_id },
                    { "settings", settings } } } });
        return saved.value("id", "");
    }

    // sftp_open, accepting the host-key questions the open asks (one per server of a fresh data folder).
    Json open(std::string const& session_id, std::string const& connection_id, int questions = 1)
    {
        // Noted before the command is sent, so a question that arrives right after it is still
        // within the range searched.
        auto const from = ipc.other_lines().size();
        int const id = ipc.send("sftp_open",
            Json { { "sessionId", session_id }, { "connectionId", connection_id }, { "login", nullptr } });
        std::size_t seen = from;
        for (int i = 0; i < questions; ++i) {
            auto const asked = ipc.wait_for(
                [&](Json const& line) {
                    return line.value("event", "") == "ssh://hostkey"
                        && line["payload"]["sessionId"] == session_id;
                },
                std::chrono::seconds(30), seen);
            EXPECT_FALSE(asked.is_null()) << "no host-key question";
            // Moves past the lines received so far, so an answered question is not taken for the
            // next one.
            seen = ipc.other_lines().size();
            ipc.call("ssh_hostkey_answer", Json { { "sessionId", session_id }, { "accept", true } });
        }
        // The reply is awaited last, because the open cannot finish while a host-key question is
        // unanswered.
        return ipc.reply(id, std::chrono::seconds(60));
    }

    // Returns once the command is answered, not when the copying ends; final_event and copying
    // follow the rest by the transfer id. The session must be open already.
    std::string start_transfer(std::string const& transfer_id, std::string const& direction, Json items,
        std::string const& session_id = "v:1")
    {
        auto const started = ipc.call("sftp_transfer",
            Json { { "sessionId", session_id }, { "transferId", transfer_id }, { "direction", direction },
                { "items", items }, { "conflict", "overwrite" } });
        EXPECT_TRUE(started.is_null()) << started.dump();
        return transfer_id;
    }

    // The transfer's final event (null when none came in time).
    Json final_event(
        std::string const& transfer_id, std::chrono::milliseconds timeout = std::chrono::seconds(120))
    {
        // Progress events of the same transfer are passed over until one has an end state. Callers
        // check for null before they read fields.
        auto const last = ipc.wait_for(
            [&](Json const& line) {
                if (line.value("event", "") != "sftp://transfer"
                    || line["payload"]["transferId"] != transfer_id)
                    return false;
                auto const state = line["payload"]["state"];
                return state == "done" || state == "cancelled" || state == "error";
            },
            timeout);
        return last.is_null() ? last : last["payload"];
    }

    // Waits until the transfer has copied bytes.
    bool copying(std::string const& transfer_id, std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        // Looks at the byte count alone, so true does not prove that the transfer is still
        // running.
        return !ipc.wait_for(
                       [&](Json const& line) {
                           return line.value("event", "") == "sftp://transfer"
                               && line["payload"]["transferId"] == transfer_id
                               && line["payload"]["bytes"] > 0;
                       },
                       timeout)
                    .is_null();
    }

    // Hands back the whole reply with its "ok", "value" or "error", so a test can also check a
    // command that fails.
    Json call(std::string const& cmd, Json const& args,
        std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        return ipc.reply(ipc.send(cmd, args), timeout);
    }

    // The target is the folder plus the name: source local/f0.bin with folder remote and name
    // f0.bin ends up as remote/f0.bin.
    static Json item(std::filesystem::path const& src, std::filesystem::path const& dst_dir,
        std::string const& name, bool is_dir = false)
    {
        return Json { { "src", src.string() }, { "dstDir", dst_dir.string() }, { "name", name },
            { "isDir", is_dir } };
    }

    std::filesystem::path folder(std::string const& name) const
    {
        auto const path = work.path() / name;
        std::filesystem::create_directories(path);
        return path;
    }

    // The order matters: ipc is built from data's path, and as members are destroyed in reverse,
    // the process goes before both folders.
    FixtureDir data;
    FixtureDir work;
    IpcProcess ipc { data.path() };
    std::string m_tenant;
};

// An SFTP session harness whose suite shares one sshd of its own, started before the suite's first
// test and ended after its last.
class SftpSuiteSession : public SftpTestSession {
protected:
    // Does not check that the server came up; tests assert s_sshd->running() themselves.
    static void SetUpTestSuite()
    {
        s_dir = new FixtureDir();
        std::filesystem::create_directories(s_dir->path() / "sshd");
        chmod((s_dir->path() / "sshd").c_str(), 0755);
        s_sshd = new Sshd(s_dir->path() / "sshd", KeyboardInteractive::No, SftpSubsystem::Yes);
    }
    static void TearDownTestSuite()
    {
        // The server goes before the folder it runs in. The pointers are shared by all suites
        // derived from this class, and the next suite fills them again.
        delete s_sshd;
        s_sshd = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

    static inline FixtureDir* s_dir = nullptr;
    static inline Sshd* s_sshd = nullptr;
};
