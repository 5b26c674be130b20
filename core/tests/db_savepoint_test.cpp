/*
 * Checks how nested units of work on one SQLite connection end: savepoints and transactions undo
 * their work when they go out of scope without a commit, and a committed inner one still depends
 * on what encloses it. The fixture gives each test its own in-memory database with one table, so a
 * row count shows what survived. sqlite3_get_autocommit is nonzero when no transaction is open.
 * The DbStatement tests cover typed column reads, bindings and prepare errors.
 */
#include "db/savepoint.h"
#include "db/transaction.h"

#include "store_test_support.h"

namespace {

class DbSavepoint : public testing::Test {
protected:
    void SetUp() override { expect_ok(m_db.execute("CREATE TABLE t (v INTEGER)")); }

    void insert(int value)
    {
        expect_ok(m_db.execute("INSERT INTO t VALUES (" + std::to_string(value) + ")"));
    }
    std::int64_t rows() { return query_int(m_db, "SELECT count(*) FROM t"); }

    Db m_db = expect_ok(Db::open(":memory:"));
};

TEST_F(DbSavepoint, DroppedWithoutCommitRollsBack)
{
    {
        auto savepoint = expect_ok(Savepoint::open(m_db));
        insert(1);
    }
    EXPECT_EQ(rows(), 0);
    // Released as well as rolled back: no transaction is left open.
    EXPECT_NE(sqlite3_get_autocommit(m_db.handle()), 0);
}

TEST_F(DbSavepoint, InnerRollbackKeepsOuterWork)
{
    auto outer = expect_ok(Savepoint::open(m_db));
    insert(1);
    {
        auto inner = expect_ok(Savepoint::open(m_db));
        insert(2);
    }
    expect_ok(outer.commit());
    EXPECT_EQ(rows(), 1);
}

TEST_F(DbSavepoint, OuterRollbackUndoesCommittedInner)
{
    {
        auto outer = expect_ok(Savepoint::open(m_db));
        // Declared after outer, so it is destroyed first; its commit only hands the row to outer,
        // whose destructor then rolls it back.
        auto inner = expect_ok(Savepoint::open(m_db));
        insert(1);
        expect_ok(inner.commit());
    }
    EXPECT_EQ(rows(), 0);
}

TEST_F(DbSavepoint, NestsInsideCallersTransaction)
{
    expect_ok(m_db.execute("BEGIN"));
    {
        auto savepoint = expect_ok(Savepoint::open(m_db));
        insert(1);
        expect_ok(savepoint.commit());
    }
    // The caller's transaction is still open and decides.
    EXPECT_EQ(sqlite3_get_autocommit(m_db.handle()), 0);
    expect_ok(m_db.execute("ROLLBACK"));
    EXPECT_EQ(rows(), 0);
}

TEST_F(DbSavepoint, InsideATransactionOnlyKeptSavepointsTakeWorkBack)
{
    {
        auto transaction = expect_ok(Transaction::begin(m_db));
        {
            // Skipped: the transaction decides for it.
            auto skipped = expect_ok(Savepoint::open(m_db));
            insert(1);
        }
        {
            auto kept = expect_ok(Savepoint::open(m_db, InTransaction::Keep));
            insert(2);
            // Whatever nested does by itself, the rollback of kept takes row 3 along with row 2.
            auto nested = expect_ok(Savepoint::open(m_db));
            insert(3);
        }
        // Row 1 is still there although its savepoint was never committed.
        EXPECT_EQ(rows(), 1);
        expect_ok(transaction.commit());
    }
    EXPECT_EQ(rows(), 1);
    EXPECT_NE(sqlite3_get_autocommit(m_db.handle()), 0);

    {
        auto transaction = expect_ok(Transaction::begin(m_db));
        insert(4);
    }
    EXPECT_EQ(rows(), 1);
    // Once the transaction is over, savepoints are real again.
    {
        auto savepoint = expect_ok(Savepoint::open(m_db));
        insert(5);
    }
    EXPECT_EQ(rows(), 1);
}

TEST_F(DbSavepoint, AFailedTransactionCommitLeavesNothingOpen)
{
    expect_ok(
        m_db.execute("CREATE TABLE parent (id TEXT PRIMARY KEY);"
                     "CREATE TABLE child (ref TEXT REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"
                     "PRAGMA foreign_keys = ON"));
    {
        auto transaction = expect_ok(Transaction::begin(m_db));
        insert(1);
        expect_ok(m_db.execute("INSERT INTO child VALUES ('nobody')"));
        // SQLite keeps the transaction open after such a failed COMMIT, so it still has to be
        // rolled back.
        EXPECT_FALSE(transaction.commit());
    }
    EXPECT_NE(sqlite3_get_autocommit(m_db.handle()), 0);
    EXPECT_EQ(rows(), 0);
}

TEST(DbStatement, ColumnOfAnotherStorageClassIsDbError)
{
    auto db = expect_ok(Db::open(":memory:"));
    auto statement = expect_ok(db.prepare("SELECT 5 AS port, 'x' AS name"));
    ASSERT_TRUE(expect_ok(statement.step()));
    auto text = statement.column_text(0);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), CoreError::Kind::Db);
    EXPECT_NE(text.error().detail().find("port"), std::string::npos);
    EXPECT_FALSE(statement.column_int(1));
    EXPECT_FALSE(statement.column_optional_blob(1));
}

TEST(DbStatement, EmptyBlobStaysBlobAndTextKeepsBytes)
{
    auto db = expect_ok(Db::open(":memory:"));
    auto statement = expect_ok(db.prepare("SELECT typeof(?1), ?2"));
    // A default span has a null data pointer, and sqlite3_bind_blob binds NULL for one, which
    // would make typeof answer "null".
    expect_ok(statement.bind_blob(1, std::span<std::uint8_t const>()));
    expect_ok(statement.bind(2, std::string_view("a\0b", 3)));
    ASSERT_TRUE(expect_ok(statement.step()));
    EXPECT_EQ(expect_ok(statement.column_text(0)), "blob");
    EXPECT_EQ(expect_ok(statement.column_text(1)), std::string("a\0b", 3));
}

TEST(DbStatement, FailedStatementCarriesSqliteMessage)
{
    auto db = expect_ok(Db::open(":memory:"));
    auto statement = db.prepare("SELECT * FROM missing");
    ASSERT_FALSE(statement);
    EXPECT_EQ(core_error_text(statement.error()), "Datenbankfehler: no such table: missing");
}

} // namespace
