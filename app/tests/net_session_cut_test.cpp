#include "net/session_cut.h"

#include "socket_pair.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

bool readable(int fd)
{
    pollfd entry { fd, POLLIN, 0 };
    return poll(&entry, 1, 0) == 1;
}

enum class CutWhen { WhileHeld, BeforeTheHold };

void PrintTo(CutWhen when, std::ostream* out)
{
    *out << (when == CutWhen::WhileHeld ? "while_held" : "before_the_hold");
}

class SessionCutHolds : public testing::TestWithParam<CutWhen> { };

// A read blocked on a held socket returns once the session is cut, whether the cut came first or not,
// and the descriptor polls readable from then on.
TEST_P(SessionCutHolds, EndsABlockedReadOfAHeldSocket)
{
    SocketPair pair;
    SessionCut cut;
    EXPECT_FALSE(readable(cut.fd()));
    if (GetParam() == CutWhen::BeforeTheHold)
        cut.cut();
    auto const held = cut.hold(pair.ours);
    std::thread reader([&] {
        char byte = 0;
        EXPECT_EQ(read(pair.ours, &byte, 1), 0);
    });
    if (GetParam() == CutWhen::WhileHeld)
        cut.cut();
    reader.join();
    EXPECT_TRUE(cut.is_cut());
    EXPECT_TRUE(readable(cut.fd()));
}

INSTANTIATE_TEST_SUITE_P(All, SessionCutHolds, testing::Values(CutWhen::WhileHeld, CutWhen::BeforeTheHold),
    testing::PrintToStringParamName());

// Once its hold has ended, a cut leaves the socket alone: the session's connected phase and the
// polite end it makes are not cut short.
TEST(SessionCut, LeavesASocketAloneOnceItsHoldEnded)
{
    SessionCut cut;
    SocketPair pair;
    {
        auto const held = cut.hold(pair.ours);
    }
    cut.cut();
    char byte = 'x';
    EXPECT_EQ(write(pair.ours, &byte, 1), 1);
    EXPECT_EQ(read(pair.peer, &byte, 1), 1);
    EXPECT_EQ(write(pair.peer, &byte, 1), 1);
    EXPECT_EQ(read(pair.ours, &byte, 1), 1);
}

} // namespace
