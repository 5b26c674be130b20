/*
 * Checks how the store keeps meta values and change log rows, and how record ids and time stamps
 * are formed. Each store test migrates its own in-memory database, writes through the store
 * functions or raw SQL, and reads back through the API or the SQL helpers. The id and clock tests
 * need no store.
 */
#include "store_test_support.h"

#include <regex>
#include <set>

namespace {

// Each open of ":memory:" gives a separate empty database, so a test can expect exact row counts.
Store memory_store()
{
    return expect_ok(store_migrate(expect_ok(Db::open(":memory:"))));
}

// Copies by the view's length, so NUL bytes are kept.
std::vector<std::uint8_t> bytes(std::string_view text)
{
    return { text.begin(), text.end() };
}

TEST(StoreMeta, MissingKeyGivesNothing)
{
    auto store = memory_store();
    EXPECT_EQ(expect_ok(store_meta_get(store, "vault.kdf")), std::nullopt);
}

TEST(StoreMeta, SetTwiceKeepsOneRowWithSecondValue)
{
    auto store = memory_store();
    expect_ok(store_meta_set(store, "vault.verify", bytes("first")));
    // The length 7 takes in the NUL after the six letters; a view made from the literal alone
    // would stop before it.
    expect_ok(store_meta_set(store, "vault.verify", bytes(std::string_view("second\0", 7))));
    EXPECT_EQ(expect_ok(store_meta_get(store, "vault.verify")), bytes(std::string_view("second\0", 7)));
    EXPECT_EQ(query_int(store.db(), "SELECT count(*) FROM meta"), 1);
    EXPECT_EQ(query_text(store.db(), "SELECT typeof(value) FROM meta"), "blob");
    EXPECT_EQ(query_int(store.db(), "SELECT count(*) FROM change_log"), 0);
}

TEST(StoreMeta, EmptyValueIsStoredAsEmptyBlob)
{
    auto store = memory_store();
    expect_ok(store_meta_set(store, "k", {}));
    // An empty vector is a present key with an empty value, unlike the nullopt of a missing key.
    EXPECT_EQ(expect_ok(store_meta_get(store, "k")), std::vector<std::uint8_t> {});
}

TEST(StoreMeta, ValueThatIsNoBlobIsDbError)
{
    auto store = memory_store();
    // Raw SQL puts a text value where store_meta_set would write a blob.
    expect_ok(store.db().execute("INSERT INTO meta VALUES ('vault.kdf', 'text')"));
    auto value = store_meta_get(store, "vault.kdf");
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().kind(), CoreError::Kind::Db);
}

TEST(StoreChangeLog, AppendsRowWithCurrentTime)
{
    auto store = memory_store();
    // Taken before both appends, it is the lower bound for the logged time; a second reading after
    // them is the upper bound.
    auto const before = now_millis();
    expect_ok(store_log_change(store, "tenant", "t1", "save"));
    expect_ok(store_log_change(store, "tenant", "t1", "delete"));
    auto statement
        = expect_ok(store.db().prepare("SELECT seq, entity, entity_id, op, at FROM change_log ORDER BY seq"));
    ASSERT_TRUE(expect_ok(statement.step()));
    EXPECT_EQ(expect_ok(statement.column_text(3)), "save");
    ASSERT_TRUE(expect_ok(statement.step()));
    EXPECT_EQ(expect_ok(statement.column_text(1)), "tenant");
    EXPECT_EQ(expect_ok(statement.column_text(2)), "t1");
    EXPECT_EQ(expect_ok(statement.column_text(3)), "delete");
    auto const at = expect_ok(statement.column_int(4));
    EXPECT_GE(at, before);
    EXPECT_LE(at, now_millis());
}

TEST(RecordId, IsLowerCaseUuidVersion7WithCurrentTime)
{
    static std::regex const form("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto const before = now_millis();
        auto const id = new_record_id();
        auto const after = now_millis();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        // The first 48 bits of a version 7 UUID are Unix milliseconds: 8 hex digits, then the 4
        // after the hyphen at index 8.
        auto const stamp = std::stoll(id.substr(0, 8) + id.substr(9, 4), nullptr, 16);
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(RecordId, RandomPartVaries)
{
    // Ids of one millisecond share the time stamp; all 74 random bits must still vary.
    std::set<char> variant_digits;
    std::set<std::string> tails;
    for (int i = 0; i < 64; ++i) {
        auto const id = new_record_id();
        // Index 19 opens the fourth group. Its top two bits are fixed, so only 8, 9, a and b can
        // occur, and 64 ids should show more than one of them.
        variant_digits.insert(id[19]);
        tails.insert(id.substr(24));
    }
    EXPECT_GT(variant_digits.size(), 1u);
    EXPECT_EQ(tails.size(), 64u);
}

TEST(Clock, MillisecondsAreCutOffAndNeverNegative)
{
    using namespace std::chrono;
    // 1999 microseconds are 1.999 ms, which is cut to 1 and not rounded to 2.
    EXPECT_EQ(millis_since_epoch(system_clock::time_point(microseconds(1999))), 1);
    EXPECT_EQ(millis_since_epoch(system_clock::time_point(milliseconds(1700000000123))), 1700000000123);
    EXPECT_EQ(millis_since_epoch(system_clock::time_point(microseconds(-1))), 0);
    // Truncation alone would turn -1 microsecond into 0; a year before the epoch, -31536000000 ms,
    // reaches 0 only through a lower limit.
    EXPECT_EQ(millis_since_epoch(system_clock::time_point(hours(-24 * 365))), 0);
}

} // namespace
