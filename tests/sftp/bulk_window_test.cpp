#include "sftp/bulk_window.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <queue>
#include <vector>

namespace {

using row_label::PrintTo;

using Clock = BulkWindow::Clock;
using namespace std::chrono_literals;

// Transfers that send 32 KiB reads whenever the window lets them, over a link that serves replies one
// after the other at its rate and adds its round trip: the session as the window sees it.
struct Link {
    double bytes_per_second;
    Clock::duration round_trip;
};

struct Outcome {
    std::size_t largest_window = 0;
    Clock::duration slowest_reply {};
    // Bytes each transfer got over the second half of the run.
    std::vector<double> late_bytes;
    double seconds = 0;
};

Outcome simulate(Link link, int transfers, Clock::duration length)
{
    BulkWindow window;
    auto const start = Clock::time_point {} + 1h;
    auto now = start;
    struct Reply {
        Clock::time_point due;
        Clock::time_point queued;
        int transfer;
        bool operator>(Reply const& other) const { return due > other.due; }
    };
    std::priority_queue<Reply, std::vector<Reply>, std::greater<>> replies;
    auto link_free = start;
    auto const serve = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(BulkWindow::block / link.bytes_per_second));
    Outcome outcome;
    outcome.late_bytes.assign(static_cast<std::size_t>(transfers), 0);
    auto fill = [&](int transfer) {
        while (window.may_send(static_cast<std::uint64_t>(transfer), BulkWindow::block)) {
            window.sent(static_cast<std::uint64_t>(transfer), BulkWindow::block);
            link_free = std::max(link_free, now + link.round_trip / 2) + serve;
            replies.push({ link_free + link.round_trip / 2, now, transfer });
        }
    };
    for (int t = 0; t < transfers; ++t)
        fill(t);
    while (now < start + length) {
        auto const reply = replies.top();
        replies.pop();
        now = reply.due;
        auto const taken = now - reply.queued;
        outcome.slowest_reply = std::max(outcome.slowest_reply, taken);
        window.answered(static_cast<std::uint64_t>(reply.transfer), BulkWindow::block, taken, now);
        outcome.largest_window = std::max(outcome.largest_window, window.size());
        if (now >= start + length / 2)
            outcome.late_bytes[static_cast<std::size_t>(reply.transfer)] += BulkWindow::block;
        fill(reply.transfer);
    }
    outcome.seconds = std::chrono::duration<double>(length / 2).count();
    return outcome;
}

struct LinkCase {
    char const* label;
    double kib_per_second;
    Clock::duration round_trip;
    int transfers;
};

class BulkWindowOnLinks : public testing::TestWithParam<LinkCase> { };

// On every link the session keeps the link busy, no reply waits longer than a few seconds (far below
// the 30-second time-out) and the transfers share the link evenly.
TEST_P(BulkWindowOnLinks, KeepsTheLinkBusyWithRepliesInAFewSeconds)
{
    auto const& row = GetParam();
    Link const link { row.kib_per_second * 1024, row.round_trip };
    auto const outcome = simulate(link, row.transfers, 60s);
    double total = 0;
    for (auto const bytes : outcome.late_bytes)
        total += bytes;
    double const rate = total / outcome.seconds;
    // Limited by the link, or on a fast one by what one transfer kept in flight before.
    double const window_bound = static_cast<double>(BulkWindow::group_limit) * row.transfers
        / std::chrono::duration<double>(row.round_trip).count();
    EXPECT_GE(rate, 0.9 * std::min(link.bytes_per_second, window_bound)) << row.label;
    // What a transfer must have in flight (one request each) comes on top of the target.
    auto const floor = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(row.transfers * BulkWindow::block / link.bytes_per_second));
    EXPECT_LE(outcome.slowest_reply, 2 * BulkWindow::target + floor + row.round_trip) << row.label;
    for (auto const bytes : outcome.late_bytes)
        EXPECT_NEAR(bytes / total, 1.0 / row.transfers, 0.1 / row.transfers) << row.label;
}

INSTANTIATE_TEST_SUITE_P(All, BulkWindowOnLinks,
    testing::Values(LinkCase { "modem_32k", 32, 200ms, 1 }, LinkCase { "modem_32k_three", 32, 200ms, 3 },
        LinkCase { "dsl_64k_far", 64, 400ms, 1 }, LinkCase { "vpn_1m", 1024, 200ms, 3 },
        LinkCase { "wan_10m", 10 * 1024, 50ms, 1 }, LinkCase { "loopback", 1024 * 1024, 100us, 1 },
        LinkCase { "loopback_four", 1024 * 1024, 100us, 4 }),
    [](auto const& info) { return std::string(info.param.label); });

// A fast link opens the window to what a transfer kept in flight before within a few round trips.
TEST(BulkWindow, OpensFastOnAFastLinkAndNeverBelowOneRequest)
{
    auto const fast = simulate({ 1e9, 1ms }, 1, 50ms);
    EXPECT_EQ(fast.largest_window, BulkWindow::group_limit);

    BulkWindow window;
    auto const now = Clock::time_point {} + 1h;
    // Replies far above the target shrink it to two requests, and a transfer without requests in
    // flight may always send one.
    for (int i = 0; i < 50; ++i) {
        window.sent(1, BulkWindow::block);
        window.answered(1, BulkWindow::block, 10s, now + i * 20s);
    }
    EXPECT_EQ(window.size(), 2 * BulkWindow::block);
    EXPECT_TRUE(window.may_send(1, BulkWindow::block));
    window.sent(1, BulkWindow::block);
    EXPECT_TRUE(window.may_send(2, BulkWindow::block));
    window.sent(2, BulkWindow::block);
    EXPECT_FALSE(window.may_send(1, BulkWindow::block));
    EXPECT_TRUE(window.may_send(3, BulkWindow::block));
    window.dropped(1, BulkWindow::block);
    window.dropped(2, BulkWindow::block);
    EXPECT_EQ(window.outstanding(), 0u);
}

} // namespace
