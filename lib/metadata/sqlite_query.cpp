/*
 * Wraps SQLite's C calls in a connection that owns the handle, a query that owns one statement and
 * a value that converts one column of the current row. A query goes through prepare, bind, exec,
 * next and value in that order; reset() returns it to the bind stage with the statement still
 * compiled. Connections and queries report failure by returning false and keeping a message, while
 * value conversions throw SqliteError. A value only borrows the statement, so it must be read
 * before the query moves on.
 */
#include "metadata/sqlite_query.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "metadata/sidecar_text.h"
#include "metadata/sqlite_guard.h"

namespace tsr::metadata {
namespace {

// Text affinity can leave numbers stored as text; only text that is wholly a number converts.
// "nan" and "inf" are words to SQLite, not numbers.
template <typename T>
bool parseWhole(std::string_view text, T& out) {
    // from_chars accepts neither leading spaces nor a plus sign. As an integer, "3.0" stops at the
    // point and is refused, which leaves it to the caller's second try as a double.
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(out)) return false;
    return ec == std::errc() && ptr == end && !text.empty();
}

std::string_view columnText(sqlite3_stmt* statement, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    if (!text) return {};
    // Asked for after the text, the byte count is that of the UTF-8 form, and it keeps text with
    // embedded nulls whole.
    return {text, static_cast<size_t>(sqlite3_column_bytes(statement, index))};
}

// SQLite's reason may quote the file's own names; an interrupted query says what stopped it.
std::string databaseError(sqlite3* db) {
    if (sqlite3_errcode(db) == SQLITE_INTERRUPT && !SqliteReadGuard::stopReason().empty())
        return "interrupted: " + SqliteReadGuard::stopReason();
    return escapedSidecarText(sqlite3_errmsg(db));
}

}  // namespace

// ---- SqliteConnection ----

SqliteConnection::SqliteConnection() = default;

SqliteConnection::SqliteConnection(const std::string& path, Mode mode) { open(path, mode); }

SqliteConnection::~SqliteConnection() { close(); }

bool SqliteConnection::open(const std::string& path, Mode mode) {
    // Reopening first drops the earlier handle, guard and refusal.
    close();
    // A connection never leaves the thread that opened it, so SQLite's per-call locking is not needed.
    const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    // A failed open may still hand back a handle carrying the reason; keep it until closed.
    open_ = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) == SQLITE_OK;
    if (open_ && mode == Mode::ReadOnly) {
        // The guard comes before the schema query so that even this first read of the file is
        // limited.
        guard_ = std::make_unique<SqliteReadGuard>(db_);
        if (std::optional<std::string> problem = nonTableSchemaProblem(db_)) {
            refusal_ = std::move(*problem);
            // The handle stays until close(); isOpen() and errorMessage() are what show the
            // refusal.
            open_ = false;
        }
    }
    return open_;
}

void SqliteConnection::close() {
    // The guard's destructor still calls into db_, so it goes before the handle is closed.
    guard_.reset();
    // The v2 close tolerates unfinalized statements: SQLite frees the connection after the last
    // one is finalized, so a query may be destroyed later than its connection.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    open_ = false;
    refusal_.clear();
}

std::string SqliteConnection::errorMessage() const {
    // SQLite knows nothing of a refusal, so its own message would not explain the failed open.
    if (!refusal_.empty()) return refusal_;
    return db_ ? databaseError(db_) : "unknown error";
}

bool SqliteConnection::executeScript(const char* sql) {
    return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// ---- SqliteValue ----

SqliteValue::SqliteValue(sqlite3_stmt* statement, int index)
    : statement_(statement && index >= 0 && index < sqlite3_data_count(statement) ? statement : nullptr),
      index_(index),
      type_(statement_ ? sqlite3_column_type(statement_, index_) : SQLITE_NULL) {}

bool SqliteValue::isNull() const { return type_ == SQLITE_NULL; }

// There is a statement whenever this runs: without one type_ is SQLITE_NULL, which the conversions
// answer before they can fail.
void SqliteValue::fail(const char* problem) const {
    const char* name = sqlite3_column_name(statement_, index_);
    throw SqliteError(std::string("Column ") + (name ? name : "?") + " " + problem);
}

int64_t SqliteValue::toLongLong() const {
    double real = 0.0;
    switch (type_) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
        return sqlite3_column_int64(statement_, index_);
    case SQLITE_FLOAT:
        real = sqlite3_column_double(statement_, index_);
        break;
    case SQLITE_TEXT: {
        const std::string_view text = columnText(statement_, index_);
        int64_t whole = 0;
        if (parseWhole(text, whole)) return whole;
        // Takes text such as "2.5" or "1e3", and also "9223372036854775808", which overflows the
        // integer parse and is then refused by the range check.
        if (!parseWhole(text, real)) fail("holds text that is not a number");
        break;
    }
    default:
        fail("holds binary data where a number is expected");
    }
    // Whole numbers written as decimals round to nearest, halves away from zero, as in JSON sidecars.
    constexpr double limit = 9223372036854775808.0;
    // The upper bound is excluded because int64_t ends one below it, while the lower bound itself
    // fits. Written as a negation, the test refuses NaN too; llround needs a value in range.
    if (!(real >= -limit && real < limit)) fail("holds a number out of range");
    return std::llround(real);
}

int32_t SqliteValue::toInt() const {
    const int64_t value = toLongLong();
    // The check follows the rounding: 2147483647.4 passes as 2147483647, but 2147483647.5 becomes
    // 2147483648 and throws.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        fail("holds a number out of range");
    return static_cast<int32_t>(value);
}

double SqliteValue::toDouble() const {
    switch (type_) {
    case SQLITE_NULL:
        return 0.0;
    case SQLITE_INTEGER:
        // Integers beyond 2^53 in magnitude may be rounded to the nearest double.
        return sqlite3_column_double(statement_, index_);
    case SQLITE_FLOAT: {
        // SQLite keeps an overflowing literal as infinity; no sidecar value may be one.
        const double real = sqlite3_column_double(statement_, index_);
        if (!std::isfinite(real)) fail("holds a number out of range");
        return real;
    }
    case SQLITE_TEXT: {
        double real = 0.0;
        if (!parseWhole(columnText(statement_, index_), real)) fail("holds text that is not a number");
        return real;
    }
    default:
        fail("holds binary data where a number is expected");
    }
}

// Rounding comes first, so 0.4 reads as false and 0.5 as true.
bool SqliteValue::toBool() const { return toLongLong() != 0; }

std::string SqliteValue::toString() const {
    if (type_ == SQLITE_NULL) return {};
    if (type_ == SQLITE_BLOB) fail("holds binary data where text is expected");
    // Stored numbers are accepted as well, in SQLite's text form.
    return std::string(columnText(statement_, index_));
}

int32_t SqliteValue::toIntOrDefault(const SqliteQuery& query, std::string_view column, int32_t fallback) {
    // An absent column has index -1, which SqliteValue treats as NULL, hence the fallback. A value
    // that is present but cannot convert still throws.
    return query.value(column).toIntOr(fallback);
}

int64_t SqliteValue::toLongLongOrDefault(const SqliteQuery& query, std::string_view column, int64_t fallback) {
    return query.value(column).toLongLongOr(fallback);
}

double SqliteValue::toDoubleOrDefault(const SqliteQuery& query, std::string_view column, double fallback) {
    return query.value(column).toDoubleOr(fallback);
}

bool SqliteValue::toBoolOrDefault(const SqliteQuery& query, std::string_view column, bool fallback) {
    return query.value(column).toBoolOr(fallback);
}

// ---- SqliteQuery ----

SqliteQuery::~SqliteQuery() { finish(); }

// Returns false so that callers can record and fail in one statement; failed_ then also stops
// next().
bool SqliteQuery::recordError(std::string text) {
    lastError_ = std::move(text);
    failed_ = true;
    return false;
}

bool SqliteQuery::prepare(std::string_view sql) {
    finish();
    if (!db_) return recordError("SqliteQuery has no database connection");
    // Only the first statement in the text is compiled; anything after it is ignored.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK)
        return recordError(databaseError(db_));
    // Empty or comment-only text compiles to no statement.
    if (!statement_) return recordError("no SQL statement in query text");
    return true;
}

bool SqliteQuery::bind(int rc) {
    // The position advances even on failure, so later values keep their own places. bindFailed_
    // holds back exec() until reset() or finish() clears it.
    ++nextParameter_;
    if (rc == SQLITE_OK) return true;
    bindFailed_ = true;
    // Without a statement the failed prepare's message is the one worth keeping.
    return statement_ ? recordError(databaseError(db_)) : false;
}

bool SqliteQuery::addBindValue(int32_t value) { return bind(sqlite3_bind_int(statement_, nextParameter_, value)); }

bool SqliteQuery::addBindValue(int64_t value) {
    return bind(sqlite3_bind_int64(statement_, nextParameter_, value));
}

bool SqliteQuery::addBindValue(double value) {
    return bind(sqlite3_bind_double(statement_, nextParameter_, value));
}

bool SqliteQuery::addBindValue(std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text need not
    // live until exec().
    return bind(sqlite3_bind_text64(statement_, nextParameter_, value.data(), value.size(), SQLITE_TRANSIENT,
                                    SQLITE_UTF8));
}

bool SqliteQuery::addBindNull() { return bind(sqlite3_bind_null(statement_, nextParameter_)); }

bool SqliteQuery::addBindValueOrNull(std::string_view value) {
    return value.empty() ? addBindNull() : addBindValue(value);
}

bool SqliteQuery::exec() {
    if (!statement_) return recordError("exec() called on null statement");
    // A failed bind leaves a parameter unset; running the statement would store NULL in its place.
    if (bindFailed_) return false;
    // Rewinding keeps the bindings, so exec() can be repeated with the same values.
    sqlite3_reset(statement_);
    failed_ = onRow_ = rowPending_ = done_ = false;
    // Stepping here reports execution errors from exec(); the first row waits for next().
    switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
        // SQLite already stands on the first row; next() must hand it out without stepping, or
        // that row would be skipped.
        rowPending_ = true;
        return true;
    case SQLITE_DONE:
        done_ = true;
        return true;
    default:
        done_ = true;
        return recordError(databaseError(db_));
    }
}

bool SqliteQuery::next() {
    onRow_ = false;
    if (!statement_ || failed_) return false;
    if (rowPending_) {
        rowPending_ = false;
        return onRow_ = true;
    }
    // Stepping again after SQLITE_DONE would restart the statement from its first row, so done_
    // answers instead.
    const int rc = done_ ? SQLITE_DONE : sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return onRow_ = true;
    done_ = true;
    if (rc != SQLITE_DONE) return recordError(databaseError(db_));
    // SQLite's own text for the end of the rows ("no more rows available"); not a failure.
    lastError_ = sqlite3_errstr(SQLITE_DONE);
    return false;
}

// Keeps the compiled statement but not its values: sqlite3_reset alone would leave old bindings in
// place for a parameter not bound again. lastError_ survives.
void SqliteQuery::reset() {
    if (statement_) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    nextParameter_ = 1;
    bindFailed_ = failed_ = onRow_ = rowPending_ = done_ = false;
}

void SqliteQuery::finish() {
    if (statement_) sqlite3_finalize(statement_);
    statement_ = nullptr;
    // With statement_ null this only clears the flags and the parameter position.
    reset();
}

int SqliteQuery::columnCount() const { return statement_ ? sqlite3_column_count(statement_) : 0; }

int SqliteQuery::columnIndexByName(std::string_view name) const {
    // The comparison is case-sensitive and the first of several equal names wins. Each lookup
    // scans the columns, so an index found once is cheaper over many rows.
    for (int i = 0; i < columnCount(); ++i)
        if (const char* column = sqlite3_column_name(statement_, i); column && name == column) return i;
    return -1;
}

// Between exec() and the first next() the columns read as NULL, although SQLite already holds a
// row.
SqliteValue SqliteQuery::value(int index) const { return SqliteValue(onRow_ ? statement_ : nullptr, index); }

// The id belongs to the connection, so another query's insert on the same handle replaces it; read
// it straight after the insert.
int64_t SqliteQuery::lastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

}  // namespace tsr::metadata
