#include "db/statement.h"

#include "store_test_support.h"

#include <vector>

namespace {

// The statements the connection holds, kept or in use.
int statement_count(Db& db)
{
    int count = 0;
    for (auto* statement = sqlite3_next_stmt(db.handle(), nullptr); statement != nullptr;
         statement = sqlite3_next_stmt(db.handle(), statement))
        ++count;
    return count;
}

bool any_statement_busy(Db& db)
{
    for (auto* statement = sqlite3_next_stmt(db.handle(), nullptr); statement != nullptr;
         statement = sqlite3_next_stmt(db.handle(), statement))
        if (sqlite3_stmt_busy(statement))
            return true;
    return false;
}

std::vector<std::int64_t> rest_of(Statement& statement)
{
    std::vector<std::int64_t> values;
    while (expect_ok(statement.step()))
        values.push_back(expect_ok(statement.column_int(0)));
    return values;
}

constexpr std::string_view select_all = "SELECT v FROM t ORDER BY v";

class DbStatementCache : public testing::Test {
protected:
    void SetUp() override
    {
        expect_ok(m_db.execute("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3)"));
    }

    Db m_db = expect_ok(Db::open(":memory:"));
};

TEST_F(DbStatementCache, ReusedStatementStartsAfreshWithoutOldBindings)
{
    {
        auto statement = expect_ok(m_db.prepare("SELECT ?1"));
        expect_ok(statement.bind(1, std::int64_t { 5 }));
        ASSERT_TRUE(expect_ok(statement.step()));
        EXPECT_EQ(expect_ok(statement.column_int(0)), 5);
    }
    {
        // Left part-way through its rows: it must not stay busy holding its read open.
        auto statement = expect_ok(m_db.prepare(select_all));
        ASSERT_TRUE(expect_ok(statement.step()));
    }
    EXPECT_FALSE(any_statement_busy(m_db));
    EXPECT_EQ(statement_count(m_db), 2);

    auto again = expect_ok(m_db.prepare("SELECT ?1"));
    ASSERT_TRUE(expect_ok(again.step()));
    EXPECT_EQ(again.column_type(0), SQLITE_NULL);
    auto rows = expect_ok(m_db.prepare(select_all));
    EXPECT_EQ(rest_of(rows), (std::vector<std::int64_t> { 1, 2, 3 }));
    // Both came from the cache; nothing was prepared again.
    EXPECT_EQ(statement_count(m_db), 2);
}

TEST_F(DbStatementCache, SameTextWhileInUseGetsItsOwnStatement)
{
    {
        auto outer = expect_ok(m_db.prepare(select_all));
        ASSERT_TRUE(expect_ok(outer.step()));
        EXPECT_EQ(expect_ok(outer.column_int(0)), 1);
        {
            auto inner = expect_ok(m_db.prepare(select_all));
            EXPECT_EQ(rest_of(inner), (std::vector<std::int64_t> { 1, 2, 3 }));
        }
        // The inner use went back to the cache and leaves the outer one where it was.
        EXPECT_EQ(rest_of(outer), (std::vector<std::int64_t> { 2, 3 }));
        auto third = expect_ok(m_db.prepare(select_all));
        EXPECT_EQ(rest_of(third), (std::vector<std::int64_t> { 1, 2, 3 }));
    }
    // One statement per text is kept; the others are gone.
    EXPECT_EQ(statement_count(m_db), 1);
}

TEST_F(DbStatementCache, KeptStatementsLetTheConnectionClose)
{
    expect_ok(m_db.prepare(select_all));
    ASSERT_EQ(statement_count(m_db), 1);
    {
        auto in_use = expect_ok(m_db.prepare("SELECT 1"));
        EXPECT_FALSE(m_db.close());
    }
    expect_ok(m_db.close());
}

TEST(DbStatementCacheLifetime, StatementOutlivingItsConnectionFinalizesItself)
{
    std::optional<Statement> survivor;
    {
        auto db = expect_ok(Db::open(":memory:"));
        survivor.emplace(expect_ok(db.prepare("SELECT 1")));
    }
    // Released after its connection: finalized, which lets SQLite finish closing (ASan sees a fault).
    survivor.reset();
}

} // namespace
