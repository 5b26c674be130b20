#include "secure/thread_residue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <string>

namespace {

constexpr std::array<char, 32> secret_bytes { 'g', 'e', 'h', 'e', 'i', 'm', '-', 'K', 'e', 'n', 'n', 'w', 'o',
    'r', 't', '-', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f' };

// Leaves the secret in a local of a returned frame, as a parser's buffer would, and tells where.
[[gnu::noinline]] std::uintptr_t leave_on_stack()
{
    volatile char local[secret_bytes.size()];
    for (std::size_t i = 0; i < secret_bytes.size(); ++i)
        local[i] = secret_bytes[i];
    return reinterpret_cast<std::uintptr_t>(&local[0]);
}

// What a returned frame left at the address, read without a call that could reuse the frame.
std::array<char, secret_bytes.size()> left_at(std::uintptr_t address)
{
    std::array<char, secret_bytes.size()> bytes {};
    auto const* left = reinterpret_cast<char const volatile*>(address);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = left[i];
    return bytes;
}

// How many bytes of the calling thread's stack lie below the caller, as the thread reports them.
std::uintptr_t stack_left()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* lowest = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attr, &lowest, &size);
    pthread_attr_destroy(&attr);
    char here = 0;
    return reinterpret_cast<std::uintptr_t>(&here) - reinterpret_cast<std::uintptr_t>(lowest);
}

// Recurses until less than `left` bytes of stack remain, then leaves a secret there and scrubs;
// whether the secret went.
[[gnu::noinline]] bool scrub_with_little_left(std::uintptr_t left)
{
    volatile char frame[1024];
    frame[0] = 1;
    if (stack_left() > left)
        return scrub_with_little_left(left) && frame[0] == 1;
    auto const address = leave_on_stack();
    scrub_thread_residue();
    return left_at(address) == std::array<char, secret_bytes.size()> {};
}

struct LittleStack {
    std::uintptr_t left;
    // Whether the secret left right below the caller lies where the scrub may write, above the room it
    // leaves for a signal.
    bool must_clear;
};

void PrintTo(LittleStack const& row, std::ostream* out)
{
    *out << row.left / 1024 << "KiB";
}

class ThreadResidueLittleStack : public testing::TestWithParam<LittleStack> { };

} // namespace

// A thread of 256 KiB whose guard (128 KiB) takes any write past its stack's end, deep enough in a
// recursion that less than the scrub's depth is left: the child exits 0 when the scrub kept inside
// the stack and cleared what it should, 2 when a secret stayed.
TEST_P(ThreadResidueLittleStack, StaysInsideTheThreadsStack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto const [left, must_clear] = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer may keep frames apart from the thread's stack.
    bool const check_cleared = false;
#else
    bool const check_cleared = must_clear;
#endif
    EXPECT_EXIT(
        {
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setstacksize(&attr, 256 * 1024);
            pthread_attr_setguardsize(&attr, 128 * 1024);
            struct Run {
                std::uintptr_t left;
                bool cleared = false;
            } run { left };
            pthread_t thread;
            if (pthread_create(
                    &thread, &attr,
                    [](void* data) -> void* {
                        auto& run = *static_cast<Run*>(data);
                        run.cleared = scrub_with_little_left(run.left);
                        return nullptr;
                    },
                    &run)
                != 0)
                std::_Exit(3);
            pthread_join(thread, nullptr);
            std::_Exit(check_cleared && !run.cleared ? 2 : 0);
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Left, ThreadResidueLittleStack,
    testing::Values(LittleStack { 40 * 1024, true }, LittleStack { 6 * 1024, false }),
    testing::PrintToStringParamName());

TEST(ThreadResidue, OverwritesWhatReturnedFramesLeftOnTheStack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer may keep frames apart from the thread's stack";
#endif
    auto const kept = left_at(leave_on_stack());
    auto const address = leave_on_stack();
    scrub_thread_residue();
    auto const after = left_at(address);
    // Without the scrub the bytes stay, which shows the frame is where the scrub must reach.
    EXPECT_EQ(kept, secret_bytes);
    EXPECT_EQ(after, (std::array<char, secret_bytes.size()> {}));
}

#if defined(__x86_64__)
TEST(ThreadResidue, ClearsTheVectorRegisters)
{
    std::array<char, 16> kept {};
    std::array<char, 16> after {};
    asm volatile("movdqu (%0), %%xmm5" : : "r"(secret_bytes.data()) : "xmm5");
    asm volatile("movdqu %%xmm5, (%0)" : : "r"(kept.data()) : "memory");
    scrub_thread_residue();
    asm volatile("movdqu %%xmm5, (%0)" : : "r"(after.data()) : "memory");
    EXPECT_EQ(0, std::memcmp(kept.data(), secret_bytes.data(), kept.size()));
    EXPECT_EQ(after, (std::array<char, 16> {}));
}
#endif
