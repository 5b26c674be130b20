/*
 * Follows descriptors through moves, assignment, release and close of UniqueFd, asking the kernel
 * whether they are still open.
 */
#include "handle/unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

bool is_open(int fd)
{
    // Fails for a closed number. Nothing may be opened between a close and this probe, as the
    // kernel reuses the lowest free number.
    return ::fcntl(fd, F_GETFD) != -1;
}

int open_null()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

TEST(UniqueFd, ClosesOnceWhereverOwnershipEnds)
{
    int const raw = open_null();
    ASSERT_GE(raw, 0);
    {
        UniqueFd first(raw);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), raw);
        // Assigning a new descriptor closes the old one.
        UniqueFd other(open_null());
        int const other_raw = other.get();
        other = std::move(second);
        EXPECT_FALSE(is_open(other_raw));
        EXPECT_TRUE(is_open(raw));
        // Moving an owner into itself must not close the descriptor it keeps.
        auto& self = other;
        other = std::move(self);
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));

    UniqueFd kept(open_null());
    int const released = kept.release();
    kept.reset();
    EXPECT_TRUE(is_open(released));
    ::close(released);

    UniqueFd closing(open_null());
    EXPECT_EQ(closing.close(), 0);
    EXPECT_FALSE(closing);
    // A second close finds nothing owned and still reports 0.
    EXPECT_EQ(closing.close(), 0);
}
