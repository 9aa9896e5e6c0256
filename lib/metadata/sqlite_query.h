#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// A thin layer over SQLite: one owned connection, one prepared statement per query, values only
// ever reach SQL through positional parameters.
namespace tsr::metadata {

class SqliteReadGuard;

// A stored value that cannot become the type asked for; converting it anyway would invent data.
class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SqliteConnection {
public:
    enum class Mode { ReadOnly, ReadWriteCreate };

    SqliteConnection();
    // Opens at once; isOpen() tells whether that worked.
    SqliteConnection(const std::string& path, Mode mode);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // A read-only open fails on a missing file and on a schema with views, triggers or virtual
    // tables, and runs under SqliteReadGuard; on failure errorMessage() says why.
    bool open(const std::string& path, Mode mode);
    void close();
    bool isOpen() const { return open_; }
    sqlite3* handle() const { return db_; }
    // The connection's latest error, or "unknown error" when there is no connection.
    std::string errorMessage() const;
    // Runs fixed SQL text (schema, transaction control); never pass values in it.
    bool executeScript(const char* sql);

private:
    sqlite3* db_ = nullptr;
    bool open_ = false;
    std::unique_ptr<SqliteReadGuard> guard_;
    std::string refusal_;
};

class SqliteQuery;

// One column of the query's current row. Outside a row, or for a column index out of range,
// it reads as NULL.
class SqliteValue {
public:
    SqliteValue(sqlite3_stmt* statement, int index);

    bool isNull() const;
    // NULL reads as 0 / 0.0 / false / empty. Text holding a whole number converts; anything
    // else that is not a number of the asked range throws SqliteError.
    int32_t toInt() const;
    int64_t toLongLong() const;
    double toDouble() const;
    bool toBool() const;
    std::string toString() const;

    int32_t toIntOr(int32_t fallback) const { return isNull() ? fallback : toInt(); }
    int64_t toLongLongOr(int64_t fallback) const { return isNull() ? fallback : toLongLong(); }
    double toDoubleOr(double fallback) const { return isNull() ? fallback : toDouble(); }
    bool toBoolOr(bool fallback) const { return isNull() ? fallback : toBool(); }

    // The fallback when the column is absent from the result or NULL.
    static int32_t toIntOrDefault(const SqliteQuery& query, std::string_view column, int32_t fallback);
    static int64_t toLongLongOrDefault(const SqliteQuery& query, std::string_view column, int64_t fallback);
    static double toDoubleOrDefault(const SqliteQuery& query, std::string_view column, double fallback);
    static bool toBoolOrDefault(const SqliteQuery& query, std::string_view column, bool fallback);

private:
    [[noreturn]] void fail(const char* problem) const;

    sqlite3_stmt* statement_;
    int index_;
    int type_;  // SQLite's storage class, read once
};

class SqliteQuery {
public:
    explicit SqliteQuery(sqlite3* db) : db_(db) {}
    ~SqliteQuery();
    SqliteQuery(const SqliteQuery&) = delete;
    SqliteQuery& operator=(const SqliteQuery&) = delete;

    bool prepare(std::string_view sql);
    bool isPrepared() const { return statement_ != nullptr; }

    // Each call binds the next positional parameter.
    bool addBindValue(int32_t value);
    bool addBindValue(int64_t value);
    bool addBindValue(double value);
    bool addBindValue(std::string_view value);
    bool addBindNull();
    bool addBindValueOrNull(std::string_view value);

    // A statement with result columns is left before its first row (rows come from next());
    // any other statement runs to completion.
    bool exec();
    // False at the end of the rows and on failure; failed() tells them apart.
    bool next();
    // Ready to bind and execute again, parameters cleared.
    void reset();
    void finish();

    int columnCount() const;
    int columnIndexByName(std::string_view name) const;
    SqliteValue value(int index) const;
    SqliteValue value(std::string_view name) const { return value(columnIndexByName(name)); }

    int64_t lastInsertId() const;
    bool failed() const { return failed_; }
    const std::string& lastError() const { return lastError_; }

private:
    bool bind(int rc);
    bool recordError(std::string text);

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    std::string lastError_;
    int nextParameter_ = 1;
    bool bindFailed_ = false;
    bool failed_ = false;
    bool rowPending_ = false;
    bool onRow_ = false;
    bool done_ = false;
};

}  // namespace tsr::metadata
