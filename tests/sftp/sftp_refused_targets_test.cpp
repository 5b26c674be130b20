#include "fixtures/reply.h"
#include "fixtures/unresolvable_host.h"
#include "sftp_test_session.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

class RefusedTargets : public SftpSuiteSession {
protected:
    void SetUp() override
    {
        SftpTestSession::SetUp();
        ASSERT_TRUE(s_sshd->running());
    }

    // A new folder below the work folder whose absolute path is exactly `size` bytes, made of short names.
    fs::path folder_of_bytes(std::string const& name, std::size_t size)
    {
        auto path = folder(name).string();
        while (path.size() + 1 + 200 < size)
            path += "/" + std::string(200, 'o');
        path += "/" + std::string(size - path.size() - 1, 'o');
        fs::create_directories(path);
        EXPECT_EQ(path.size(), size);
        return path;
    }
};

TEST_F(RefusedTargets, AHostThatDoesNotResolveIsNamedInGerman)
{
    auto const credential_id = credential(*s_sshd);
    auto const reply = call("sftp_open",
        Json { { "sessionId", "v:0" },
            { "connectionId", connection(credential_id, 22, Json::object(), unresolvable_host) },
            { "login", nullptr } });
    EXPECT_FALSE(reply.value("ok", true)) << reply.dump();
    EXPECT_EQ(text_at(reply, "/error"), unresolvable_host_text(22));
    // The harness goes on and opens the next session.
    EXPECT_TRUE(open("v:1", connection(credential_id, s_sshd->port())).value("ok", false));
}

// A target path longer than the system takes is named as such, whichever of the program's paths
// (the target, a file in a folder being copied, the partial file beside the target) is the one too
// long; nothing is written and the session goes on.
TEST_F(RefusedTargets, ADownloadIntoAFolderWhosePathIsTooLongSaysSo)
{
    auto const remote = folder("remote");
    std::ofstream(remote / "bericht1") << "inhalt";
    fs::create_directories(remote / "tree");
    std::ofstream(remote / "tree" / "bericht1") << "inhalt";
    ASSERT_TRUE(open("v:1", connection(credential(*s_sshd), s_sshd->port())).value("ok", false));

    auto const refused = "Der Pfad ist länger als 4.095 Bytes und wird nicht verwendet.";
    // Room for "bericht1" but not for ".{12 hex digits}.vantorel-part" beside it.
    auto const partial_room = folder_of_bytes("partial", 4070);
    struct Case {
        char const* label;
        Json item;
        fs::path local;
        std::string message;
    };
    std::vector<Case> const cases {
        { "file", item(remote / "bericht1", folder_of_bytes("file", 4091), "bericht1"), work.path() / "file",
            refused },
        { "file_in_a_folder", item(remote / "tree", folder_of_bytes("tree", 4087), "tree", true),
            work.path() / "tree", refused },
        { "partial_file", item(remote / "bericht1", partial_room, "bericht1"), work.path() / "partial",
            (partial_room / "bericht1").string() + ": Der Pfad ist zu lang (os error 36)" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        start_transfer(c.label, "download", Json::array({ c.item }));
        auto const last = final_event(c.label, 60s);
        ASSERT_FALSE(last.is_null()) << "no end of the transfer";
        EXPECT_EQ(last["state"], "error");
        EXPECT_EQ(last["message"], c.message);
        std::size_t files = 0;
        for (auto const& entry : fs::recursive_directory_iterator(c.local))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 0u);
    }
    auto const listed = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", remote.string() } }, 30s);
    EXPECT_TRUE(listed.value("ok", false)) << listed.dump();
}

} // namespace
