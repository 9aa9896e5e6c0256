/*
 * Runs the SQLite wrapper against real in-memory databases, from binding and stepping to number
 * conversion and error texts. The fixture opens a new database with one table t for each test, and
 * the queries work on its raw handle. A query goes through prepare, binds in parameter order, exec
 * and then next before a row can be read with value. Wrong calls and database errors come back as
 * false plus lastError, while a value that cannot be converted throws SqliteError.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "metadata/sqlite_query.h"

namespace {

using tsr::metadata::SqliteConnection;
using tsr::metadata::SqliteError;
using tsr::metadata::SqliteQuery;
using tsr::metadata::SqliteValue;

// Leaves `q` on the one row of "SELECT <literal> AS v".
void selectLiteral(SqliteQuery& q, const std::string& literal) {
    // A failed ASSERT here leaves only this helper, not the test that called it, so callers wrap
    // the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(q.prepare("SELECT " + literal + " AS v"));
    ASSERT_TRUE(q.exec());
    ASSERT_TRUE(q.next());
}

// GoogleTest builds a new fixture object for each test, so table t starts empty every time and its
// rowids start at 1.
class SqliteQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.open(":memory:", SqliteConnection::Mode::ReadWriteCreate));
        // Column u has no declared type, so SQLite applies no conversion to it and keeps integers
        // and text as they were bound.
        ASSERT_TRUE(db.executeScript("CREATE TABLE t (i INTEGER, r REAL, s TEXT, u);"));
    }
    SqliteConnection db;
};

TEST_F(SqliteQueryTest, BindsEveryKindAndReadsItBack) {
    SqliteQuery insert(db.handle());
    ASSERT_TRUE(insert.prepare("INSERT INTO t (i, r, s, u) VALUES (?, ?, ?, ?)"));
    // 2^40 is 1099511627776, which does not fit in 32 bits, so a bind or read that narrowed to int
    // would be caught.
    EXPECT_TRUE(insert.addBindValue(int64_t{1} << 40));
    EXPECT_TRUE(insert.addBindValue(2.5));
    // Quotes in values stay data: nothing is spliced into the SQL text.
    EXPECT_TRUE(insert.addBindValue(std::string("it's'); DROP TABLE t; --")));
    EXPECT_TRUE(insert.addBindValue(int32_t{-7}));
    ASSERT_TRUE(insert.exec());
    EXPECT_EQ(insert.lastInsertId(), 1);

    // After reset() the same prepared statement takes four new values, counted again from its
    // first parameter.
    insert.reset();
    EXPECT_TRUE(insert.addBindNull());
    EXPECT_TRUE(insert.addBindNull());
    EXPECT_TRUE(insert.addBindValueOrNull(""));
    EXPECT_TRUE(insert.addBindValueOrNull("x"));
    ASSERT_TRUE(insert.exec());
    EXPECT_EQ(insert.lastInsertId(), 2);

    SqliteQuery select(db.handle());
    ASSERT_TRUE(select.prepare("SELECT i, r, s, u FROM t ORDER BY rowid"));
    ASSERT_TRUE(select.exec());
    EXPECT_EQ(select.columnCount(), 4);
    // Column indexes count from 0 in SELECT order, so s in "i, r, s, u" is 2; an unknown name
    // gives -1 instead of an error.
    EXPECT_EQ(select.columnIndexByName("s"), 2);
    EXPECT_EQ(select.columnIndexByName("missing"), -1);
    // Before the first next() there is no current row.
    EXPECT_TRUE(select.value(0).isNull());

    ASSERT_TRUE(select.next());
    EXPECT_EQ(select.value("i").toLongLong(), int64_t{1} << 40);
    EXPECT_DOUBLE_EQ(select.value(1).toDouble(), 2.5);
    EXPECT_EQ(select.value("s").toString(), "it's'); DROP TABLE t; --");
    EXPECT_EQ(select.value("u").toInt(), -7);
    // A number that is not zero reads as true, negative ones included.
    EXPECT_TRUE(select.value("u").toBool());
    // A column that is not in the result falls back to the given default, just as a NULL one does
    // for the second row below.
    EXPECT_EQ(SqliteValue::toIntOrDefault(select, "missing", 42), 42);

    ASSERT_TRUE(select.next());
    EXPECT_TRUE(select.value("i").isNull());
    EXPECT_EQ(SqliteValue::toLongLongOrDefault(select, "i", -1), -1);
    EXPECT_DOUBLE_EQ(SqliteValue::toDoubleOrDefault(select, "r", -1.5), -1.5);
    EXPECT_TRUE(SqliteValue::toBoolOrDefault(select, "s", true));
    EXPECT_EQ(select.value("s").toString(), "");
    EXPECT_EQ(select.value("u").toString(), "x");

    // next() returns false both at the end of the rows and on an error; failed() is what tells the
    // two apart.
    EXPECT_FALSE(select.next());
    EXPECT_FALSE(select.failed());
    // Once the rows have run out there is no current row again, so reading a column gives a null
    // value and does not throw.
    EXPECT_TRUE(select.value(0).isNull());
}

TEST_F(SqliteQueryTest, ConvertsNumbersStoredOddlyAndRejectsNonNumbers) {
    struct Case {
        const char* stored;  // SQL literal put in the untyped column
        // When false, toLongLong() must throw and the expected number is not looked at.
        bool ok;
        int64_t expected;
    };
    // Fractions round to the nearest integer with halves away from zero: 2.5 gives 3, -2.5 gives
    // -3 and the text '16243.2' gives 16243. Text has to be a number to its last character, so
    // '12abc' is refused. 1e300 is a finite double but far outside int64_t. The largest int64_t
    // must come back exactly, which a detour through double would break by rounding it up to 2^63.
    const Case cases[] = {
        {"'123'", true, 123},     {"18048.0", true, 18048}, {"2.5", true, 3},          {"-2.5", true, -3},
        {"'16243.2'", true, 16243}, {"'abc'", false, 0},    {"'12abc'", false, 0},     {"''", false, 0},
        {"x'00'", false, 0},      {"1e300", false, 0},      {"9223372036854775807", true, INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SqliteQuery q(db.handle());
        ASSERT_NO_FATAL_FAILURE(selectLiteral(q, c.stored));
        if (c.ok)
            EXPECT_EQ(q.value(0).toLongLong(), c.expected);
        else
            EXPECT_THROW(q.value(0).toLongLong(), SqliteError);
    }

    // Only finite numbers read as doubles: a sidecar can never hand NaN or infinity onwards.
    const struct {
        // Text with a leading blank is refused, and so are the spelled-out forms of NaN and
        // infinity. The literal 1e999 is too large for a double, so it fails with the range
        // message and not the text one.
        const char* stored;
        const char* error;  // empty: reads as `expected`
        double expected;
    } reals[] = {
        {"' 2.5'", "Column v holds text that is not a number", 0},
        {"'nan'", "Column v holds text that is not a number", 0},
        {"'-inf'", "Column v holds text that is not a number", 0},
        {"'Infinity'", "Column v holds text that is not a number", 0},
        {"1e999", "Column v holds a number out of range", 0},
        {"'-1.5e3'", "", -1500.0},
        {"7", "", 7.0},
        {"1.7976931348623157e308", "", 1.7976931348623157e308},
    };
    for (const auto& c : reals) {
        SCOPED_TRACE(c.stored);
        SqliteQuery q(db.handle());
        ASSERT_NO_FATAL_FAILURE(selectLiteral(q, c.stored));
        // The readable cases are compared exactly, with no tolerance, up to the largest finite
        // double.
        if (*c.error == '\0') {
            EXPECT_EQ(q.value(0).toDouble(), c.expected);
            continue;
        }
        // The message is checked as well as the type, so the exception is caught by hand;
        // ADD_FAILURE covers the case where nothing is thrown.
        try {
            q.value(0).toDouble();
            ADD_FAILURE() << "no exception";
        } catch (const SqliteError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }

    SqliteQuery q(db.handle());
    // 4294967296 is 2^32, one more than 32 bits can hold, and its low 32 bits are all zero.
    // toInt() must therefore throw, as plain truncation would quietly return 0. The alias big is
    // the column name that appears in the message.
    ASSERT_TRUE(q.prepare("SELECT 4294967296 AS big, 'x' AS t, x'41' AS b"));
    ASSERT_TRUE(q.exec());
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value("big").toLongLong(), 4294967296);
    try {
        q.value("big").toInt();
        ADD_FAILURE() << "no exception";
    } catch (const SqliteError& e) {
        EXPECT_STREQ(e.what(), "Column big holds a number out of range");
    }
    EXPECT_THROW(q.value("t").toDouble(), SqliteError);
    // The blob x'41' is the single byte of the letter A, yet a blob is not accepted as text.
    EXPECT_THROW(q.value("b").toString(), SqliteError);
}

TEST_F(SqliteQueryTest, ReportsMisuseAndDatabaseErrors) {
    // A query can be constructed on a null handle; the error shows up at prepare().
    SqliteQuery noDb(nullptr);
    EXPECT_FALSE(noDb.prepare("SELECT 1"));
    EXPECT_EQ(noDb.lastError(), "SqliteQuery has no database connection");

    SqliteQuery q(db.handle());
    EXPECT_FALSE(q.exec());
    EXPECT_EQ(q.lastError(), "exec() called on null statement");

    // SQLite looks up table names while it compiles the statement, so a missing table fails in
    // prepare() and not in exec().
    EXPECT_FALSE(q.prepare("SELECT * FROM nowhere"));
    EXPECT_EQ(q.lastError(), "no such table: nowhere");

    // A parameter beyond the statement's count fails, and exec refuses to run half-bound.
    ASSERT_TRUE(q.prepare("INSERT INTO t (i) VALUES (?)"));
    EXPECT_TRUE(q.addBindValue(int32_t{1}));
    // The surplus bind spoils the whole statement: exec() then fails even though its only
    // parameter already has a value, until reset() clears that state.
    EXPECT_FALSE(q.addBindValue(int32_t{2}));
    EXPECT_FALSE(q.exec());
    q.reset();
    EXPECT_TRUE(q.addBindValue(int32_t{1}));
    EXPECT_TRUE(q.exec());

    ASSERT_TRUE(db.executeScript("CREATE TABLE k (id INTEGER PRIMARY KEY, v INTEGER NOT NULL);"));
    // SQLite fills in id by itself, so the NULL in v is the only violation. Constraints are
    // checked when the statement runs, which is why prepare and bind still succeed.
    ASSERT_TRUE(q.prepare("INSERT INTO k (v) VALUES (?)"));
    EXPECT_TRUE(q.addBindNull());
    EXPECT_FALSE(q.exec());
    EXPECT_TRUE(q.failed());
    EXPECT_EQ(q.lastError(), "NOT NULL constraint failed: k.v");
}

// Even the parent directory does not exist, and read-only mode does not create a database.
TEST(SqliteConnectionTest, ReadOnlyOpenFailsOnMissingFile) {
    SqliteConnection db;
    EXPECT_FALSE(db.open("/nonexistent-dir/none.db", SqliteConnection::Mode::ReadOnly));
    EXPECT_EQ(db.errorMessage(), "unable to open database file");
    // close() is accepted after a failed open, and from then on errorMessage() gives a general
    // text instead of the earlier failure.
    db.close();
    EXPECT_EQ(db.errorMessage(), "unknown error");
}

}  // namespace
