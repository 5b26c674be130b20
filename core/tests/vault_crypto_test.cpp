/*
 * Checks how secrets are sealed, how a key is derived from a password, and how the derivation
 * parameters are stored as JSON. A sealed blob is nonce, ciphertext and tag, and it opens only
 * under the same key and the same associated data. Derivation first checks the parameters against
 * fixed limits and then runs Argon2. Published vectors and reference values pin the exact bytes,
 * while random keys serve the tests of general properties.
 */
#include "secure/byte_view.h"
#include "vault/kdf_params.h"
#include "vault/password_key.h"
#include "vault/sealed_blob.h"
#include "vault/vault_constants.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <vector>

using row_label::PrintTo;

namespace {

// Reads two digits at a time, so "40" becomes the byte 64. A single digit left at the end is
// ignored, and a pair that starts with no hex digit makes std::stoi throw.
std::vector<std::uint8_t> from_hex(std::string_view hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

std::string to_hex(std::span<std::uint8_t const> bytes)
{
    std::string hex;
    // Each byte gives exactly two digits, 5 becoming "05", so a 32-byte key always compares as 64
    // digits.
    for (auto byte : bytes)
        hex += fmt::format("{:02x}", byte);
    return hex;
}

// Copies the secret into an ordinary string, so that it can be compared and shown when a test
// fails.
std::string text_of(SecretBytes const& bytes)
{
    return { bytes.begin(), bytes.end() };
}

// The key of the standard vector: the 32 bytes 0x80 to 0x9f in rising order. It must keep these
// values, or the vector no longer opens.
SecretKey test_key()
{
    std::vector<std::uint8_t> bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(0x80 + i);
    return *SecretKey::from_bytes(bytes);
}

} // namespace

// The XChaCha20-Poly1305 test vector of draft-irtf-cfrg-xchacha (A.3.1), laid out as nonce | ciphertext |
// tag.
TEST(SealedBlob, OpensTheStandardTestVector)
{
    // The 24 nonce bytes come first. The ciphertext with its 16-byte tag is appended below, which
    // gives the layout that open_blob reads.
    auto blob = from_hex("404142434445464748494a4b4c4d4e4f5051525354555657");
    auto const sealed = from_hex("bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4"
                                 "aa6440bf3a82f4eda7e39ae64c6"
                                 "708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f7"
                                 "6b2383565d3fff921f9664c976"
                                 "37da9768812f615c68b13b52ec0875924c1c7987947deafd8780acf49");
    blob.insert(blob.end(), sealed.begin(), sealed.end());
    // Associated data is not part of the blob but is covered by the tag, so the same 12 bytes must
    // be passed when opening.
    auto const aad = from_hex("50515253c0c1c2c3c4c5c6c7");

    auto const opened = open_blob(test_key(), blob, aad);
    ASSERT_TRUE(opened);
    EXPECT_EQ(text_of(*opened),
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
        "sunscreen would be it.");
}

TEST(SealedBlob, IsFortyBytesLongerAndFreshEachTime)
{
    auto const key = SecretKey::random();
    for (std::size_t length : { 0, 1, 2, 32, 1000 }) {
        std::string const plaintext(length, 'p');
        auto const first = seal_blob(key, byte_view(plaintext), byte_view("id"));
        auto const second = seal_blob(key, byte_view(plaintext), byte_view("id"));
        ASSERT_TRUE(first && second);
        // The 40 extra bytes are a 24-byte nonce and a 16-byte tag. The ciphertext is as long as
        // the plaintext, even at length 0.
        EXPECT_EQ(first->size(), length + 40);
        // Key, plaintext and associated data are the same in both calls, so only the nonce can
        // make the blobs differ. A nonce used twice under one key would reveal the XOR of the two
        // plaintexts.
        EXPECT_NE(*first, *second) << "the nonce must be fresh";
        for (auto const& blob : { *first, *second }) {
            auto const opened = open_blob(key, blob, byte_view("id"));
            ASSERT_TRUE(opened);
            EXPECT_EQ(text_of(*opened), plaintext);
        }
    }
}

TEST(SealedBlob, RefusesEveryChangedByteAndShortBlobs)
{
    auto const key = SecretKey::random();
    auto const blob = *seal_blob(key, byte_view("secret"), byte_view("id"));
    for (std::size_t i = 0; i < blob.size(); ++i) {
        // Starts from the intact blob each time, so exactly one bit differs. The loop passes
        // through nonce, ciphertext and tag, and a change in any of them must make opening fail.
        auto changed = blob;
        changed[i] ^= 0x01;
        EXPECT_FALSE(open_blob(key, changed, byte_view("id"))) << "byte " << i;
    }
    // An empty plaintext gives the shortest blob that can open, 40 bytes of nonce and tag. One
    // byte less is refused below.
    auto const empty = *seal_blob(key, {}, byte_view("id"));
    ASSERT_EQ(empty.size(), 40u);
    auto const opened = open_blob(key, empty, byte_view("id"));
    ASSERT_TRUE(opened);
    // Success with empty content is a different result from a failed opening.
    EXPECT_TRUE(opened->empty());
    EXPECT_FALSE(open_blob(key, std::span(empty).first(39), byte_view("id")));
    EXPECT_FALSE(open_blob(SecretKey::random(), blob, byte_view("id")));
}

TEST(SealedBlob, IsBoundToItsPlace)
{
    auto const key = SecretKey::random();
    std::string const id = "01890a5d-ac96-774b-bcce-b302099a8057";
    std::string const other_id = "01890a5d-ac96-774b-bcce-b302099a8058";
    // The record id is the associated data, which ties the blob to its record. Copied to another
    // record, it no longer opens, although the key is the same.
    auto const secret = *seal_blob(key, byte_view("pw"), byte_view(id));
    // The passphrase of the same record has its own suffix, so the two secrets of one record
    // cannot be swapped either.
    auto const passphrase = *seal_blob(key, byte_view("pp"), byte_view(passphrase_aad(id)));

    EXPECT_EQ(passphrase_aad(id), id + ":passphrase");
    EXPECT_TRUE(open_blob(key, secret, byte_view(id)));
    EXPECT_TRUE(open_blob(key, passphrase, byte_view(passphrase_aad(id))));
    EXPECT_FALSE(open_blob(key, secret, byte_view(passphrase_aad(id))));
    EXPECT_FALSE(open_blob(key, passphrase, byte_view(id)));
    // The two ids differ only in their last digit.
    EXPECT_FALSE(open_blob(key, secret, byte_view(other_id)));
    EXPECT_FALSE(open_blob(key, secret, byte_view(wrapped_key_aad)));
    // Equal labels would let a blob sealed for one of these two purposes open as the other.
    EXPECT_NE(wrapped_key_aad, verify_aad);
}

// Expected values from the argon2 reference tool: echo -n PASSWORD | argon2 SALT -id -t T -m LOG2 -p P -l 32
// -r
TEST(PasswordKey, MatchesTheReferenceTool)
{
    struct Case {
        std::string_view password;
        std::string_view salt;
        // The memory cost is in KiB, while the tool's -m takes its base-2 logarithm: 256 stands
        // for -m 8 and 1024 for -m 10.
        std::uint32_t m_cost, t_cost, p_cost;
        std::string_view hex;
    };
    for (auto const& c : {
             // A 9-byte salt and two lanes: what the stored parameters may hold.
             Case { "correct horse", "ninebytes", 256, 2, 2,
                 "aff8544fe58d4d5d7942c8dd155ab3469c5571c6e81fb3c5e4a365387ce408c3" },
             // The password's UTF-8 bytes as given.
             Case { "ääääääää", "saltsaltsaltsalt", 1024, 1, 1,
                 "dfb50375a483b2f8a6ea563d5dbcea5dea08e755c7a9d29998d9ac3b1addee4a" },
         }) {
        KdfParams const params { .salt = std::vector<std::uint8_t>(c.salt.begin(), c.salt.end()),
            .m_cost = c.m_cost,
            .t_cost = c.t_cost,
            .p_cost = c.p_cost };
        auto const key = derive_password_key(c.password, params);
        ASSERT_TRUE(key);
        // Salt, costs and password all enter the hash, so a mistake in passing on any one of them
        // changes the whole value.
        EXPECT_EQ(to_hex(key->bytes()), c.hex) << c.password;
    }
}

struct RefusalCase {
    char const* label;
    std::uint32_t m_cost, t_cost, p_cost;
    std::size_t salt_length;
    // The exact error text, which also shows which check refused the row.
    char const* message;
};
class PasswordKeyRefusal : public testing::TestWithParam<RefusalCase> { };

TEST_P(PasswordKeyRefusal, IsRefusedBeforeAnyWork)
{
    auto const& c = GetParam();
    // The salt is all zeros because only its length matters to these checks.
    KdfParams const params { .salt = std::vector<std::uint8_t>(c.salt_length),
        .m_cost = c.m_cost,
        .t_cost = c.t_cost,
        .p_cost = c.p_cost };
    // Processor time, not wall time: waiting for a core on a busy machine is no work.
    std::clock_t const started = std::clock();
    auto const key = derive_password_key("password", params);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error(), CoreError::crypto(c.message));
    // A tenth of a second of processor time leaves room for the checks but not for a costly
    // derivation. The largest memory row would ask for about 4 TiB.
    EXPECT_LT(std::clock() - started, CLOCKS_PER_SEC / 10);
}

// Argon2 needs at least 8 KiB per lane, so four lanes need 32 and 31 is refused. Its own limits
// are checked before the tighter upper bounds: the row with 0x1000000 lanes, one above Argon2's
// maximum, is also far over the memory bound, yet reports its threads. Its huge memory cost is
// needed to pass the 8 KiB per lane check first.
INSTANTIATE_TEST_SUITE_P(All, PasswordKeyRefusal,
    testing::Values(RefusalCase { "memory_below_8", 4, 3, 1, 16, "memory cost is too small" },
        RefusalCase { "memory_below_8_per_lane", 31, 3, 4, 16, "memory cost is too small" },
        // The first failing check wins: memory before time before lanes before salt.
        RefusalCase { "memory_before_time", 4, 0, 1, 2, "memory cost is too small" },
        RefusalCase { "time_zero", 65536, 0, 1, 16, "time cost is too small" },
        RefusalCase { "no_lanes", 65536, 3, 0, 16, "not enough threads" },
        RefusalCase { "argon2_lane_limit", 0xFFFFFFFF, 3, 0x1000000, 16, "too many threads" },
        RefusalCase { "salt_short", 65536, 3, 1, 7, "salt is too short" },
        RefusalCase { "memory_over_1_gib", 1048577, 1, 1, 16, "memory cost is too large" },
        RefusalCase { "memory_max_u32", 0xFFFFFFFF, 1, 1, 16, "memory cost is too large" },
        RefusalCase { "passes_over_16", 65536, 17, 1, 16, "time cost is too large" },
        RefusalCase { "lanes_over_16", 65536, 3, 17, 16, "too many lanes" }),
    [](auto const& info) { return std::string(info.param.label); });

struct BoundCase {
    char const* label;
    std::uint32_t m_cost, t_cost, p_cost;
    // No value means that the parameters are accepted.
    std::optional<std::string_view> refusal;
};
class PasswordKeyBound : public testing::TestWithParam<BoundCase> { };

// At each bound the parameters are still taken; one above, they are refused.
TEST_P(PasswordKeyBound, HoldsAtTheBoundAndRefusesAbove)
{
    auto const& c = GetParam();
    KdfParams const params {
        .salt = std::vector<std::uint8_t>(16), .m_cost = c.m_cost, .t_cost = c.t_cost, .p_cost = c.p_cost
    };
    // Calls the check alone and not derive_password_key, so the row with 1 GiB, 16 passes and 16
    // lanes costs no derivation.
    EXPECT_EQ(password_key_refusal(8, params), c.refusal);
}

// 1048576 KiB are exactly 1 GiB, and a single KiB more is refused. When all three values are too
// high, memory is the one reported.
INSTANTIATE_TEST_SUITE_P(All, PasswordKeyBound,
    testing::Values(BoundCase { "memory_1_gib", 1048576, 3, 1, std::nullopt },
        BoundCase { "memory_1_gib_and_1_kib", 1048577, 3, 1, "memory cost is too large" },
        BoundCase { "memory_2_gib", 2097152, 3, 1, "memory cost is too large" },
        BoundCase { "passes_16", 65536, 16, 1, std::nullopt },
        BoundCase { "passes_17", 65536, 17, 1, "time cost is too large" },
        BoundCase { "lanes_16", 65536, 3, 16, std::nullopt },
        BoundCase { "lanes_17", 65536, 3, 17, "too many lanes" },
        BoundCase { "all_at_the_bound", 1048576, 16, 16, std::nullopt },
        BoundCase { "all_above_memory_first", 1048577, 17, 17, "memory cost is too large" }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(KdfParams, WritesCompactJsonInFieldOrder)
{
    KdfParams const params { .salt = { 0, 1, 255 }, .m_cost = 65536, .t_cost = 3, .p_cost = 1 };
    // The text is compared exactly: no spaces, the salt as an array of numbers, and the fields in
    // this order.
    EXPECT_EQ(kdf_params_to_json(params), R"({"salt":[0,1,255],"m_cost":65536,"t_cost":3,"p_cost":1})");
    auto const fresh = kdf_params_new();
    EXPECT_EQ(fresh.salt.size(), 16u);
    EXPECT_EQ(fresh.m_cost, 65536u);
    EXPECT_EQ(fresh.t_cost, 3u);
    EXPECT_EQ(fresh.p_cost, 1u);
    // Two calls must not share a salt, or equal passwords would give equal keys.
    EXPECT_NE(fresh.salt, kdf_params_new().salt);
    // What is written can be read back unchanged, which keeps stored parameters usable for
    // deriving the same key again.
    EXPECT_EQ(kdf_params_from_json(kdf_params_to_json(fresh)), fresh);
}

struct KdfJsonCase {
    char const* label;
    std::string_view json;
    bool ok;
};
class KdfParamsReader : public testing::TestWithParam<KdfJsonCase> { };

TEST_P(KdfParamsReader, ReadsOrRefusesAsJson)
{
    auto const& c = GetParam();
    auto const params = kdf_params_from_json(c.json);
    if (!c.ok) {
        ASSERT_FALSE(params);
        // Only the kind of error is fixed here, not its text.
        EXPECT_EQ(params.error().kind(), CoreError::Kind::Json);
        return;
    }
    ASSERT_TRUE(params) << core_error_debug(params.error());
    // Each accepted row spells these same values. Reading checks only that a number fits its type:
    // 4294967295 is the largest 32-bit value, and a p_cost of 0 is read without complaint, though
    // derive_password_key refuses it later.
    EXPECT_EQ(*params, (KdfParams { .salt = { 1, 2 }, .m_cost = 4294967295u, .t_cost = 3, .p_cost = 0 }));
}

// An object may list its keys in any order and have unknown ones, even with nested values, but a
// repeated key is refused although its last value would fit. An array is read by position, in the
// order salt, m_cost, t_cost, p_cost, and must be complete. 4294967296 is one too large for 32
// bits and is refused, not wrapped to 0; likewise 256 does not fit a salt byte. After the value
// only white space may follow.
INSTANTIATE_TEST_SUITE_P(All, KdfParamsReader,
    testing::Values(
        KdfJsonCase { "object", R"({"salt":[1,2],"m_cost":4294967295,"t_cost":3,"p_cost":0})", true },
        KdfJsonCase { "any_order_and_white_space",
            " {\"p_cost\":0, \"t_cost\":3,\n\"m_cost\":4294967295,\"salt\":[1,2]} ", true },
        KdfJsonCase {
            "extra_key", R"({"salt":[1,2],"m_cost":4294967295,"t_cost":3,"p_cost":0,"v":{"x":1}})", true },
        KdfJsonCase { "array", R"([[1,2],4294967295,3,0])", true },
        KdfJsonCase { "missing_salt", R"({"m_cost":1,"t_cost":3,"p_cost":0})", false },
        KdfJsonCase { "duplicate_key",
            R"({"salt":[1,2],"m_cost":1,"m_cost":4294967295,"t_cost":3,"p_cost":0})", false },
        KdfJsonCase {
            "cost_above_u32", R"({"salt":[1,2],"m_cost":4294967296,"t_cost":3,"p_cost":0})", false },
        KdfJsonCase { "negative_cost", R"({"salt":[1,2],"m_cost":1,"t_cost":-3,"p_cost":0})", false },
        KdfJsonCase { "fractional_cost", R"({"salt":[1,2],"m_cost":1.5,"t_cost":3,"p_cost":0})", false },
        KdfJsonCase { "salt_byte_256", R"({"salt":[1,256],"m_cost":1,"t_cost":3,"p_cost":0})", false },
        KdfJsonCase { "salt_not_array", R"({"salt":"AQI=","m_cost":1,"t_cost":3,"p_cost":0})", false },
        KdfJsonCase { "array_of_three", R"([[1,2],1,3])", false },
        KdfJsonCase { "trailing_text", R"({"salt":[1,2],"m_cost":1,"t_cost":3,"p_cost":0} x)", false },
        KdfJsonCase { "string_root", R"("salt")", false }),
    [](auto const& info) { return std::string(info.param.label); });
