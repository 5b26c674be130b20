#include "sftp_test_session.h"

#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char const* keepalive_request = "keepalive@openssh.com";
constexpr int interval_secs = 2;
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

    bool const target_on = row.target_secs > 0;
    bool const jump_on = row.through_jump && row.jump_secs > 0;
    auto const target_initial = s_target->log_count(keepalive_request);
    auto const jump_initial = s_jump->log_count(keepalive_request);
    auto target_before = target_initial;
    auto jump_before = jump_initial;
    auto seen = [&] {
        return std::pair { s_target->log_count(keepalive_request) - target_before,
            s_jump->log_count(keepalive_request) - jump_before };
    };
    auto wait_all = [&](std::size_t count, Clock::time_point limit) {
        auto counts = seen();
        while (((target_on && counts.first < count) || (jump_on && counts.second < count))
            && Clock::now() < limit) {
            std::this_thread::sleep_for(20ms);
            counts = seen();
        }
        return counts;
    };
    // The intervals are counted from the first keepalive, after what the server sent at the start.
    auto const first = wait_all(1, Clock::now() + std::chrono::seconds(3 * interval_secs));
    if (target_on) {
        ASSERT_GE(first.first, 1u) << row.label << ": no keepalive reached the target";
    }
    if (jump_on) {
        ASSERT_GE(first.second, 1u) << row.label << ": no keepalive reached the jump host";
    }
    target_before = s_target->log_count(keepalive_request);
    jump_before = s_jump->log_count(keepalive_request);
    auto const start = Clock::now();
    // Two intervals more than the keepalives need (each interval starts when the last answer was read,
    // which a busy machine delays), far less than one keepalive every second interval would need.
    auto counts = wait_all(counted, start + std::chrono::seconds((counted + 2) * interval_secs));
    auto const taken = Clock::now() - start;
    auto const counted_when_done = counts;
    // A hop without keepalives is counted from the start.
    target_before = target_on ? target_before : target_initial;
    jump_before = jump_on ? jump_before : jump_initial;
    counts = seen();
    // and watched as long as the others took.
    bool const target_off = !target_on;
    bool const jump_off = row.through_jump && !jump_on;
    auto const watch_until = Clock::now() + std::max<Clock::duration>(taken, 5s);
    while (((target_off && counts.first == 0) || (jump_off && counts.second == 0))
        && Clock::now() < watch_until) {
        std::this_thread::sleep_for(50ms);
        counts = seen();
    }
    if (target_on)
        counts.first = counted_when_done.first;
    if (jump_on)
        counts.second = counted_when_done.second;

    auto const expect = [&](bool on, std::size_t count, char const* hop) {
        if (on) {
            EXPECT_GE(count, static_cast<std::size_t>(counted)) << row.label << " " << hop;
            // The log is read by polling, so on a busy machine lines seen late bunch up: far more
            // than twice the intervals' worth is what a fault looks like.
            EXPECT_LE(count, static_cast<std::size_t>(2 * counted)) << row.label << " " << hop;
        } else {
            EXPECT_EQ(count, 0u) << row.label << " " << hop;
        }
    };
    expect(target_on, counts.first, "target");
    if (row.through_jump)
        expect(jump_on, counts.second, "jump host");
    // Not far more often than the interval either (the first line may have been seen late).
    EXPECT_GE(taken, std::chrono::seconds(counted * interval_secs / 2 - 1)) << row.label;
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
