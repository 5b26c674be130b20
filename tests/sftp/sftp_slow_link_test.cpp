#include "fixtures/file_contents.h"
#include "fixtures/row_label.h"
#include "sftp_test_session.h"
#include "slow_link.h"

#include <csignal>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace {

using row_label::PrintTo;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every link here is slow enough that keeping each transfer's former 64 requests in flight makes the
// last of them wait more than the 30-second time-out, although the server answers all in order.
struct SlowCase {
    char const* label;
    char const* direction;
    int transfers;
    std::size_t bytes_per_second;
    std::size_t file_bytes;
};

class SftpSlowLink : public SftpSuiteSession, public testing::WithParamInterface<SlowCase> { };

TEST_P(SftpSlowLink, TransfersCompleteAndAListingMeanwhileIsAnsweredSoon)
{
    auto const& row = GetParam();
    ASSERT_TRUE(s_sshd->running());
    SlowLink link(s_sshd->port(), 50ms, row.bytes_per_second);
    auto const reply = open("v:1", connection(credential(*s_sshd), link.port()));
    ASSERT_TRUE(reply.value("ok", false)) << reply.dump();

    bool const down = std::string(row.direction) == "download";
    auto const local = folder("local");
    auto const remote = folder("remote");
    auto const& source = down ? remote : local;
    auto const& target = down ? local : remote;
    std::vector<std::string> ids;
    for (int i = 0; i < row.transfers; ++i) {
        auto const name = "f" + std::to_string(i) + ".bin";
        write_random_file(source / name, row.file_bytes, static_cast<unsigned>(i));
        ids.push_back(start_transfer(
            "t" + std::to_string(i), row.direction, Json::array({ item(source / name, target, name) })));
    }
    ASSERT_TRUE(copying(ids.front()));

    // File data that the link carried while the listing was on its way: what went ahead of its answer.
    auto const carried = [&] { return down ? link.carried_to_client() : link.carried_to_server(); };
    auto const before = carried();
    auto const asked = Clock::now();
    auto const listed = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", source.string() } });
    auto const ahead = carried() - before;
    auto const waited = Clock::now() - asked;
    std::cerr << row.label << ": the listing was answered after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms, behind "
              << ahead / 1024 << " KiB of file data\n";
    EXPECT_TRUE(listed.value("ok", false)) << listed.dump();
    // Its answer comes before the transfers' data beyond a few blocks (before, 300 to 600 KiB went ahead).
    EXPECT_LT(ahead, 160u * 1024) << "the listing waited behind the bulk data";

    for (int i = 0; i < row.transfers; ++i) {
        auto const last = final_event(ids[static_cast<std::size_t>(i)]);
        ASSERT_FALSE(last.is_null()) << ids[static_cast<std::size_t>(i)];
        EXPECT_EQ(last["state"], "done") << last.dump();
        auto const name = "f" + std::to_string(i) + ".bin";
        EXPECT_TRUE(read_file(target / name) == read_file(source / name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(All, SftpSlowLink,
    testing::Values(SlowCase { "one_download", "download", 1, 40 * 1024, 1280 * 1024 },
        SlowCase { "one_upload", "upload", 1, 40 * 1024, 1280 * 1024 },
        SlowCase { "three_downloads", "download", 3, 96 * 1024, 1024 * 1024 },
        SlowCase { "three_uploads", "upload", 3, 96 * 1024, 1024 * 1024 }),
    [](auto const& info) { return std::string(info.param.label); });

// A folder of many batches is read with several requests in flight: over a far link (a tenth of a second
// each way) its 200 batches cost a few seconds instead of 40.
TEST_F(SftpSlowLink, AFolderOfManyBatchesIsListedInFewRoundTrips)
{
    ASSERT_TRUE(s_sshd->running());
    SlowLink link(s_sshd->port(), 100ms, 16 << 20);
    ASSERT_TRUE(open("v:1", connection(credential(*s_sshd), link.port())).value("ok", false));
    auto const remote = folder("remote");
    constexpr std::size_t entries = 20'000;
    for (std::size_t i = 0; i < entries; ++i)
        std::ofstream(remote / ("f" + std::to_string(i)));
    auto const asked = Clock::now();
    auto const listed = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", remote.string() } }, 120s);
    auto const took = Clock::now() - asked;
    std::cerr << "listing of " << entries << " entries over the far link took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    ASSERT_TRUE(listed.value("ok", false)) << listed.dump().substr(0, 300);
    EXPECT_EQ(listed["value"].size(), entries);
    EXPECT_LT(took, 15s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

// The window does not hide a server that stops answering: its requests still end with the time-out.
TEST_F(SftpSlowLink, AServerThatStopsAnsweringStillTimesOut)
{
    ASSERT_TRUE(s_sshd->running());
    SlowLink link(s_sshd->port(), 50ms, 64 * 1024);
    ASSERT_TRUE(open("v:1", connection(credential(*s_sshd), link.port())).value("ok", false));
    auto const remote = folder("remote");
    auto const local = folder("local");
    write_random_file(remote / "big.bin", 4 << 20, 7);
    start_transfer("t-frozen", "download", Json::array({ item(remote / "big.bin", local, "big.bin") }));
    ASSERT_TRUE(copying("t-frozen"));
    s_sshd->signal_sftp_servers(SIGSTOP);
    int const listing = ipc.send("sftp_list", Json { { "sessionId", "v:1" }, { "path", remote.string() } });
    auto const listed = ipc.reply(listing, 120s);
    auto const last = final_event("t-frozen");
    s_sshd->signal_sftp_servers(SIGCONT);
    EXPECT_EQ(listed.value("error", ""), "SFTP-Fehler: Der Server hat nicht rechtzeitig geantwortet.");
    ASSERT_FALSE(last.is_null());
    EXPECT_EQ(last["state"], "error");
    EXPECT_EQ(last["message"], "big.bin: Der Server hat nicht rechtzeitig geantwortet.");
    EXPECT_TRUE(fs::is_empty(local));
}

} // namespace
