/*
 * Checks that offers_none looks for type 1 among the first count security types only, whether they
 * sit in bytes already buffered or still wait in the socket. A row's socket bytes go in at the
 * peer end of a socket pair, the function is asked, and the socket is then drained to show that
 * nothing was consumed.
 */
#include "vnc/vnc_security_types.h"

#include "fixtures/row_label.h"

#include "socket_pair.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using row_label::PrintTo;

constexpr std::uint8_t none = 1;
constexpr std::uint8_t vnc_auth = 2;
constexpr std::uint8_t tight = 16;

struct LookAheadCase {
    char const* label;
    int count;
    std::vector<std::uint8_t> buffered;
    // What the server sent after the library's buffer, still in the socket.
    std::vector<std::uint8_t> in_socket;
    bool offered;
};

class SecurityLookAhead : public testing::TestWithParam<LookAheadCase> { };

// None counts only among the `count` types, wherever they are; the bytes in the socket stay there for
// the library to read.
TEST_P(SecurityLookAhead, FindsNoneAmongTheCountedTypesOnly)
{
    auto const& c = GetParam();
    SocketPair pair;
    ASSERT_GE(pair.ours, 0);
    if (!c.in_socket.empty()) {
        ASSERT_EQ(write(pair.peer, c.in_socket.data(), c.in_socket.size()),
            static_cast<ssize_t>(c.in_socket.size()));
    }

    EXPECT_EQ(offers_none(c.buffered, pair.ours, c.count), c.offered);

    // An empty socket makes the non-blocking recv return -1; the clamp to 0 below turns that into
    // an empty vector, which equals an empty in_socket.
    std::array<std::uint8_t, 512> left {};
    auto const kept = recv(pair.ours, left.data(), left.size(), MSG_DONTWAIT);
    EXPECT_EQ(
        std::vector<std::uint8_t>(left.begin(), left.begin() + std::max<ssize_t>(kept, 0)), c.in_socket);
}

// In split_over_both the buffer holds one of the two types, so one socket byte still counts, and
// it is 1. In not_offered the buffer already holds both, so the 1 in the socket is no type.
INSTANTIATE_TEST_SUITE_P(All, SecurityLookAhead,
    testing::Values(LookAheadCase { "in_the_buffer", 2, { vnc_auth, none }, {}, true },
        LookAheadCase { "in_the_socket", 3, { vnc_auth }, { tight, none }, true },
        LookAheadCase { "split_over_both", 2, { vnc_auth }, { none, 0, 0, 0, 0 }, true },
        LookAheadCase { "not_offered", 2, { vnc_auth, tight }, { 0, 0, 0, 1 }, false },
        LookAheadCase { "after_the_counted_types_in_the_buffer", 1, { vnc_auth, none }, {}, false },
        LookAheadCase { "after_the_counted_types_in_the_socket", 2, { tight }, { vnc_auth, none }, false },
        LookAheadCase { "not_arrived_yet", 3, { vnc_auth }, {}, false },
        LookAheadCase { "no_types", 0, { none }, { none }, false },
        LookAheadCase { "negative_count", -1, { none }, {}, false },
        LookAheadCase { "count_beyond_a_byte", 300, { vnc_auth }, { none }, true }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
