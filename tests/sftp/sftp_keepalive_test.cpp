#include "sftp_test_session.h"

#include "fixtures/row_label.h"

#include <algorithm>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using row_label::PrintTo;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char const* keepalive_request = "keepalive@openssh.com";
constexpr int interval_secs = 2;
// Intervals timed on each hop.
constexpr int counted = 4;

// Which session is opened, through which hop, and which of the two servers has keepalives switched on.
struct KeepaliveCase {
    char const* label;
    bool terminal;
    bool through_jump;
    int target_secs;
    int jump_secs;
};

class Keepalives : public SftpTestSession, public testing::WithParamInterface<KeepaliveCase> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new FixtureDir();
        for (auto const* name : { "target", "jump" }) {
            fs::create_directories(s_dir->path() / name);
            chmod((s_dir->path() / name).c_str(), 0755);
        }
        s_target = new Sshd(s_dir->path() / "target", KeyboardInteractive::No, SftpSubsystem::Yes);
        s_jump = new Sshd(s_dir->path() / "jump");
        s_jump->authorize(read_public(s_dir->path() / "target" / "client.pub"));
    }
    static void TearDownTestSuite()
    {
        delete s_target;
        delete s_jump;
        delete s_dir;
    }
    static std::string read_public(fs::path const& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static FixtureDir* s_dir;
    static Sshd* s_target;
    static Sshd* s_jump;
};

FixtureDir* Keepalives::s_dir = nullptr;
Sshd* Keepalives::s_target = nullptr;
Sshd* Keepalives::s_jump = nullptr;

// A session that is left idle sends one keepalive per interval on every hop that has them switched
// on, and none on a hop that has them off.
TEST_P(Keepalives, OnePerIntervalOnEachHopThatHasThem)
{
    auto const& row = GetParam();
    ASSERT_TRUE(s_target->running() && s_jump->running());
    auto const cred = credential(*s_target);
    Json target_settings { { "keepaliveSecs", row.target_secs } };
    if (row.through_jump) {
        auto const jump = connection(cred, s_jump->port(), Json { { "keepaliveSecs", row.jump_secs } });
        target_settings["jumpHostId"] = jump;
    }
    auto const target = connection(cred, s_target->port(), target_settings);
    int const questions = row.through_jump ? 2 : 1;
    if (row.terminal) {
        ASSERT_TRUE(ipc.call("ssh_open",
                           Json { { "sessionId", "k" }, { "connectionId", target }, { "login", nullptr },
                               { "cols", 80 }, { "rows", 24 }, { "onData", "__CHANNEL__:7" } })
                        .is_null());
        std::size_t seen = 0;
        for (int i = 0; i < questions; ++i) {
            auto const asked = ipc.wait_for(
                [](Json const& line) { return line.value("event", "") == "ssh://hostkey"; }, 30s, seen);
            ASSERT_FALSE(asked.is_null());
            seen = ipc.other_lines().size();
            ipc.call("ssh_hostkey_answer", Json { { "sessionId", "k" }, { "accept", true } });
        }
        auto const state = ipc.wait_for(
            [](Json const& line) {
                return line.value("event", "") == "session://state" && line["payload"]["sessionId"] == "k";
            },
            30s, seen);
        ASSERT_EQ(state["payload"]["state"], "connected") << state.dump();
    } else {
        auto const opened = open("k", target, questions);
        ASSERT_TRUE(opened.value("ok", false)) << opened.dump();
    }

    // Counted from the open on, as the previous row's session may still have been ending before it.
    auto const since = std::chrono::system_clock::now();
    bool const target_on = row.target_secs > 0;
    bool const jump_on = row.through_jump && row.jump_secs > 0;
    using Stamps = std::vector<std::chrono::system_clock::time_point>;
    // A tick may send two keepalives at once (libssh's collecting call sends when the answer is already
    // in, see ssh_keepalive.cpp): those within a quarter interval of a tick's first are that tick.
    auto const quarter = std::chrono::milliseconds(interval_secs * 250);
    auto const ticks = [&](Stamps const& all) {
        Stamps result;
        for (auto const at : all) {
            if (result.empty() || at - result.back() > quarter)
                result.push_back(at);
        }
        return result;
    };
    auto const times = [&](Sshd const& sshd) { return ticks(sshd.log_times(keepalive_request, since)); };
    // Done once every hop that has keepalives has logged enough to time the intervals, and a hop
    // without them has been watched at least that long. A missing keepalive runs into the limit.
    auto const needed = static_cast<std::size_t>(counted + 1);
    auto const watched_until = Clock::now() + std::chrono::seconds(needed * interval_secs);
    auto const limit = Clock::now() + std::chrono::seconds(5 * needed * interval_secs);
    auto const done = [&] {
        return (!target_on || times(*s_target).size() >= needed)
            && (!jump_on || times(*s_jump).size() >= needed) && Clock::now() >= watched_until;
    };
    while (!done() && Clock::now() < limit)
        std::this_thread::sleep_for(50ms);

    // Timed by sshd's own moments of logging, so a test that reads the log late on a busy machine
    // does not bunch them up. The median gap between ticks is one interval; a keepalive only every
    // second interval or several per interval is far from it.
    auto const expect = [&](bool on, Sshd const& sshd, char const* hop) {
        auto const at = times(sshd);
        if (!on) {
            EXPECT_EQ(at.size(), 0u) << row.label << " " << hop;
            return;
        }
        ASSERT_GE(at.size(), needed) << row.label << " " << hop << ": too few keepalives";
        auto const sent = std::ranges::count_if(sshd.log_times(keepalive_request, since),
            [&](auto when) { return when <= at[needed - 1] + quarter; });
        EXPECT_LE(static_cast<std::size_t>(sent), 2 * needed) << row.label << " " << hop;
        std::vector<std::chrono::milliseconds> gaps;
        for (std::size_t i = 1; i < needed; ++i)
            gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(at[i] - at[i - 1]));
        auto const sorted = [&] {
            auto copy = gaps;
            std::ranges::sort(copy);
            return copy;
        }();
        auto const median = (sorted[(sorted.size() - 1) / 2] + sorted[sorted.size() / 2]) / 2;
        std::string shown;
        for (auto const gap : gaps)
            shown += std::to_string(gap.count()) + " ms ";
        std::chrono::milliseconds const interval = std::chrono::seconds(interval_secs);
        EXPECT_GT(median, interval / 2) << row.label << " " << hop << ": " << shown;
        EXPECT_LT(median, interval * 3 / 2) << row.label << " " << hop << ": " << shown;
    };
    expect(target_on, *s_target, "target");
    if (row.through_jump)
        expect(jump_on, *s_jump, "jump host");
    if (row.terminal)
        ipc.call("term_close", Json { { "sessionId", "k" } });
    else
        ipc.call("sftp_close", Json { { "sessionId", "k" } });
}

INSTANTIATE_TEST_SUITE_P(All, Keepalives,
    testing::Values(KeepaliveCase { "sftp", false, false, interval_secs, 0 },
        KeepaliveCase { "sftp_through_jump", false, true, 0, interval_secs },
        KeepaliveCase { "terminal", true, false, interval_secs, 0 },
        KeepaliveCase { "terminal_through_jump", true, true, interval_secs, interval_secs }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
