#include "secure/thread_residue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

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

} // namespace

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
