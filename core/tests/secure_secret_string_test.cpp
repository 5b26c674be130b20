/*
 * Checks that the holders of secret text and keys keep their content exact, leave nothing behind
 * when it moves on, and keep it out of core dumps. Wiping is checked on the source itself: through
 * a pointer taken before the call for a string, through the moved-from object for a key. The dump
 * check looks up the address of the held bytes in /proc/self/smaps and reads the flags of the
 * mapping around it, so it needs Linux.
 */
#include "secure/secret_bytes.h"
#include "secure/secret_key.h"
#include "secure/secret_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

bool all_zero(char const* bytes, std::size_t count)
{
    return std::all_of(bytes, bytes + count, [](char c) { return c == '\0'; });
}

} // namespace

TEST(SecretString, HoldsTextWithTerminator)
{
    SecretString const empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_STREQ(empty.c_str(), "");

    // Longer than any small-string buffer, with a NUL inside.
    std::string const text = std::string("pass\0word", 9) + std::string(100, 'x');
    // The length is 9 + 100 = 109; a holder that searched for the terminator would stop at the
    // inner NUL and keep only the 4 characters of "pass".
    SecretString const secret(text);
    EXPECT_EQ(secret.size(), text.size());
    EXPECT_EQ(secret.view(), text);
    EXPECT_EQ(secret.c_str()[secret.size()], '\0');
}

TEST(SecretString, MoveLeavesSourceEmpty)
{
    SecretString source("geheim");
    SecretString target(std::move(source));
    EXPECT_EQ(target.view(), "geheim");
    EXPECT_TRUE(source.empty()); // NOLINT(bugprone-use-after-move): the moved-from state is the point

    SecretString assigned("alt");
    assigned = std::move(target);
    EXPECT_EQ(assigned.view(), "geheim");
    EXPECT_TRUE(target.empty()); // NOLINT(bugprone-use-after-move)
}

TEST(SecretString, ClearLeavesAnEmptyUsableHolder)
{
    SecretString secret(std::string(100, 'x'));
    secret.clear();
    EXPECT_TRUE(secret.empty());
    EXPECT_STREQ(secret.c_str(), "");
    secret = SecretString("neu");
    EXPECT_EQ(secret.view(), "neu");
}

TEST(SecretString, TakeWipesTheWholeSourceBuffer)
{
    // 5 characters fit into the string object itself, 300 need a heap buffer, so both kinds of
    // storage are checked.
    for (std::size_t length : { std::size_t { 5 }, std::size_t { 300 } }) {
        std::string source(length, 's');
        char const* buffer = source.data();
        std::size_t const capacity = source.capacity();
        SecretString const secret = SecretString::take(source);
        EXPECT_EQ(secret.view(), std::string(length, 's'));
        // wipe_string keeps the buffer, so its old bytes can still be inspected.
        EXPECT_TRUE(source.empty());
        // The read below goes through the old pointer, which is valid only while the string still
        // owns that buffer. The count is capacity + 1 to include the terminator's place.
        EXPECT_EQ(source.data(), buffer);
        EXPECT_TRUE(all_zero(buffer, capacity + 1)) << "length " << length;
    }
}

TEST(SecretKey, MovedFromKeyIsWiped)
{
    auto key = SecretKey::random();
    // Copied before the move, since the key's own bytes are zero afterwards.
    auto const before = std::vector<std::uint8_t>(key.bytes().begin(), key.bytes().end());
    EXPECT_FALSE(std::ranges::all_of(before, [](auto b) { return b == 0; }));

    SecretKey moved(std::move(key));
    EXPECT_TRUE(std::ranges::equal(moved.bytes(), before));
    EXPECT_TRUE(
        std::ranges::all_of(key.bytes(), [](auto b) { return b == 0; })); // NOLINT(bugprone-use-after-move)

    // Only the exact length is taken: one byte less or more than 32 is refused.
    EXPECT_FALSE(SecretKey::from_bytes(std::vector<std::uint8_t>(31)));
    EXPECT_FALSE(SecretKey::from_bytes(std::vector<std::uint8_t>(33)));
    EXPECT_TRUE(SecretKey::from_bytes(before));
}

namespace {

// The VmFlags of the mapping of /proc/self/smaps that holds the address.
std::string mapping_flags(void const* address)
{
    auto const at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0, end = 0;
        // A mapping starts with a line such as "7f10a000-7f10b000 rw-p". Addresses have at most 16
        // hex digits, so the dash sits at index 16 or lower; attribute lines do not yield two
        // numbers.
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &start, &end) == 2
            && line.find('-') < 17) {
            // The end address is already outside the mapping. Each header sets this anew, so a
            // VmFlags line met while it is true belongs to the right mapping.
            inside = at >= start && at < end;
            continue;
        }
        if (inside && line.starts_with("VmFlags:"))
            return line;
    }
    return "";
}

bool left_out_of_dumps(void const* address)
{
    // The kernel lists two-letter flags separated by spaces; "dd" marks memory left out of dumps.
    // An address that was not found gives an empty text and so false.
    return mapping_flags(address).find(" dd") != std::string::npos;
}

} // namespace

// A core file of a process with the vault open holds neither the data key nor a decrypted secret.
TEST(SecretMemory, KeysAndSecretsLiveOnPagesLeftOutOfCoreDumps)
{
    auto const key = SecretKey::random();
    SecretString const secret(std::string(3000, 'g'));
    SecretBytes bytes(10, 0x42);
    EXPECT_TRUE(left_out_of_dumps(key.bytes().data())) << mapping_flags(key.bytes().data());
    EXPECT_TRUE(left_out_of_dumps(secret.c_str())) << mapping_flags(secret.c_str());
    EXPECT_TRUE(left_out_of_dumps(bytes.data())) << mapping_flags(bytes.data());
    // An ordinary string as the counterexample: if it had the flag too, the three checks above
    // would prove nothing.
    std::string const plain(100, 'p');
    EXPECT_FALSE(left_out_of_dumps(plain.data())) << "the check itself sees no difference";
}
