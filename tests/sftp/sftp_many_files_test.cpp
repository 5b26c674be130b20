#include "fixtures/file_contents.h"
#include "sftp_test_session.h"
#include "slow_link.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class SftpManyFiles : public SftpSuiteSession {
protected:
    bool is_event_of(Json const& line, std::string const& id) const
    {
        return line.value("event", "") == "sftp://transfer" && line["payload"]["transferId"] == id;
    }

    // The transfer's events from line `from` on, up to its final one.
    std::vector<Json> events_of(std::string const& id, std::size_t from)
    {
        EXPECT_FALSE(final_event(id).is_null()) << id;
        std::vector<Json> events;
        for (auto i = from; i < ipc.other_lines().size(); ++i)
            if (is_event_of(ipc.other_lines()[i], id))
                events.push_back(ipc.other_lines()[i]["payload"]);
        return events;
    }
};

// Sixty small files and one larger one, each selected on its own, over a link of 200 ms round trip. One
// file at a time, or one look at each selected file before the next, would take at least a round trip
// per file down and two up (12 s and 24 s); many at once take a few round trips (about 1 s each way).
// The events still read as if the files went one by one: each named in job order, the named file the
// first not yet finished.
TEST_F(SftpManyFiles, SmallFilesGoManyToARoundTripAndAreReportedInJobOrder)
{
    ASSERT_TRUE(s_sshd->running());
    SlowLink link(s_sshd->port(), 100ms, 64 << 20);
    auto const opened = open("v:1", connection(credential(*s_sshd), link.port()));
    ASSERT_TRUE(opened.value("ok", false)) << opened.dump();
    auto const local = folder("local");
    auto const remote = folder("remote");
    auto const back = folder("back");
    std::vector<std::string> order;
    std::uint64_t total = 0;
    Json up_items = Json::array();
    Json down_items = Json::array();
    // Listed against the names' order, so that job order is not name order.
    for (int i = 59; i >= 0; --i) {
        auto const name = "f" + std::to_string(i) + ".txt";
        auto const size = i == 30 ? std::size_t { 300 * 1024 } : std::size_t { 2048 };
        write_random_file(local / name, size, static_cast<unsigned>(i));
        order.push_back(name);
        total += size;
        up_items.push_back(item(local / name, remote, name));
        down_items.push_back(item(remote / name, back, name));
    }

    struct Way {
        char const* direction;
        Json items;
        fs::path target;
        Clock::duration bound;
    };
    for (auto const& [direction, items, target, bound] :
        { Way { "upload", up_items, remote, 8s }, Way { "download", down_items, back, 6s } }) {
        SCOPED_TRACE(direction);
        auto const id = std::string("t-") + direction;
        auto const from = ipc.other_lines().size();
        auto const started = Clock::now();
        start_transfer(id, direction, items);
        auto const events = events_of(id, from);
        auto const took = Clock::now() - started;
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back()["state"], "done") << events.back().dump();
        EXPECT_EQ(events.back()["filesDone"], 60);
        EXPECT_EQ(events.back()["bytes"], total);
        EXPECT_LT(took, bound) << "the files went about one to a round trip";

        std::vector<std::string> named;
        std::uint64_t bytes = 0;
        for (auto const& event : events) {
            EXPECT_GE(event["bytes"].get<std::uint64_t>(), bytes) << event.dump();
            bytes = event["bytes"];
            if (event["state"] != "running" || !event["file"].is_string())
                continue;
            auto const file = event["file"].get<std::string>();
            if (named.empty() || named.back() != file)
                named.push_back(file);
            auto const place = std::ranges::find(order, file) - order.begin();
            EXPECT_EQ(event["filesDone"], place) << event.dump();
        }
        EXPECT_EQ(named, order);
        for (auto const& name : order)
            EXPECT_TRUE(read_file(target / name) == read_file(local / name)) << name;
    }
}

// The selected files of a download are looked at many at once, ahead of the walk of a folder selected
// among them: each answer still belongs to its own file, past the first batch too. A pipe selected late
// is named by its own path, and nothing is copied before it is found.
TEST_F(SftpManyFiles, ASelectionOfFilesAndAFolderIsLookedAtInItsOrder)
{
    ASSERT_TRUE(s_sshd->running());
    auto const opened = open("v:1", connection(credential(*s_sshd), s_sshd->port()));
    ASSERT_TRUE(opened.value("ok", false)) << opened.dump();
    auto const remote = folder("remote");
    fs::create_directories(remote / "d");
    write_random_file(remote / "d" / "x.bin", 5, 0);
    ASSERT_EQ(mkfifo((remote / "pipe").c_str(), 0644), 0);
    Json items = Json::array();
    Json with_pipe = Json::array();
    auto const local = folder("local");
    auto const refused = folder("refused");
    for (int i = 0; i < 100; ++i) {
        auto const name = "f" + std::to_string(i) + ".bin";
        write_random_file(remote / name, static_cast<std::size_t>(i + 1), static_cast<unsigned>(i));
        if (i == 40) {
            items.push_back(item(remote / "d", local, "d", true));
            with_pipe.push_back(item(remote / "d", refused, "d", true));
        }
        if (i == 80)
            with_pipe.push_back(item(remote / "pipe", refused, "pipe"));
        items.push_back(item(remote / name, local, name));
        with_pipe.push_back(item(remote / name, refused, name));
    }

    start_transfer("t-all", "download", items);
    auto const done = final_event("t-all");
    ASSERT_FALSE(done.is_null());
    EXPECT_EQ(done["state"], "done") << done.dump();
    EXPECT_EQ(done["filesTotal"], 101);
    EXPECT_EQ(done["total"], 100 * 101 / 2 + 5);
    EXPECT_TRUE(read_file(local / "d" / "x.bin") == read_file(remote / "d" / "x.bin"));
    for (int i = 0; i < 100; ++i) {
        auto const name = "f" + std::to_string(i) + ".bin";
        EXPECT_TRUE(read_file(local / name) == read_file(remote / name)) << name;
    }

    start_transfer("t-pipe", "download", with_pipe);
    auto const error = final_event("t-pipe");
    ASSERT_FALSE(error.is_null());
    EXPECT_EQ(error["state"], "error") << error.dump();
    EXPECT_EQ(error["message"], (remote / "pipe").string() + ": keine reguläre Datei");
    EXPECT_FALSE(fs::exists(refused / "f0.bin"));
}

// An upload counts a block once the server has answered its write: what an event reports is on the
// server by then. Over a slow link, counting blocks as they are sent would run a window ahead of it.
TEST_F(SftpManyFiles, UploadProgressCountsWhatTheServerHasWritten)
{
    ASSERT_TRUE(s_sshd->running());
    SlowLink link(s_sshd->port(), 50ms, 256 * 1024);
    auto const opened = open("v:1", connection(credential(*s_sshd), link.port()));
    ASSERT_TRUE(opened.value("ok", false)) << opened.dump();
    auto const local = folder("local");
    auto const remote = folder("remote");
    write_random_file(local / "big.bin", 3 << 20, 1);
    auto from = ipc.other_lines().size();
    start_transfer("t-up", "upload", Json::array({ item(local / "big.bin", remote, "big.bin") }));
    std::uint64_t last = 0;
    for (int seen = 0; seen < 4; ++seen) {
        auto const event = ipc.wait_for(
            [&](Json const& line) {
                return is_event_of(line, "t-up") && line["payload"]["state"] == "running"
                    && line["payload"]["bytes"] > last;
            },
            60s, from);
        ASSERT_FALSE(event.is_null());
        from = ipc.other_lines().size();
        last = event["payload"]["bytes"];
        // The file being written: the temporary one, or the destination once it is renamed.
        std::uintmax_t on_server = 0;
        for (auto const& entry : fs::directory_iterator(remote))
            on_server = std::max(on_server, entry.file_size());
        EXPECT_LE(last, on_server);
    }
    auto const end = final_event("t-up");
    ASSERT_FALSE(end.is_null());
    EXPECT_EQ(end["state"], "done") << end.dump();
}

} // namespace
