/*
 * Limits a SQLite connection through its configuration switches and a progress callback that
 * SQLite calls while statements run. The constructor copies the process-wide budget, so a later
 * change touches only guards built afterwards. A nonzero return from the callback makes SQLite
 * abort the statement with SQLITE_INTERRUPT; the reason goes into a thread-local string that
 * outlives the guard. The schema check is an ordinary query, so it counts against the budget of a
 * guard already installed.
 */
#include "metadata/sqlite_guard.h"

#include <sqlite3.h>

#include <atomic>

#include "metadata/read_cancel.h"
#include "metadata/sidecar_text.h"

namespace tsr::metadata {
namespace {

// The handler runs after this many instructions of one step, often enough to stop within
// microseconds; the clock is read on every 64th run only.
constexpr int kStepsPerCheck = 100;
constexpr int64_t kChecksPerClockRead = 64;

std::atomic<int64_t> gBudgetSteps{kSqliteReadBudget.steps};
std::atomic<int64_t> gBudgetMillis{kSqliteReadBudget.time.count()};

thread_local std::string tStopReason;

}  // namespace

void setSqliteReadBudget(SqliteBudget budget) {
    gBudgetSteps = budget.steps;
    gBudgetMillis = budget.time.count();
}

// Members initialise in declaration order: budgetSteps_ copies stepsLeft_, and deadline_ needs
// budgetTime_ set before it.
SqliteReadGuard::SqliteReadGuard(sqlite3* db)
    : db_(db),
      stepsLeft_(gBudgetSteps.load()),
      budgetSteps_(stepsLeft_),
      budgetTime_(gBudgetMillis.load()),
      deadline_(std::chrono::steady_clock::now() + budgetTime_) {
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_drop_modules(db_, nullptr);
    sqlite3_exec(db_, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    // A reason left by an earlier guard on this thread must not explain a new interrupt.
    tStopReason.clear();
    sqlite3_progress_handler(db_, kStepsPerCheck, &SqliteReadGuard::progress, this);
}

// SQLite holds a raw pointer to this guard, so the handler must be removed while the connection is
// still open.
SqliteReadGuard::~SqliteReadGuard() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }

const std::string& SqliteReadGuard::stopReason() { return tStopReason; }

int SqliteReadGuard::progress(void* self) {
    auto& guard = *static_cast<SqliteReadGuard*>(self);
    if (readCancelRequested()) {
        tStopReason = "cancelled";
        return 1;
    }
    // The count runs over all statements of the connection. A budget of 1000 allows ten calls; the
    // eleventh takes it to -100 and stops the query.
    guard.stepsLeft_ -= kStepsPerCheck;
    if (guard.stepsLeft_ < 0) {
        tStopReason = "the queries exceeded their budget of " + std::to_string(guard.budgetSteps_) + " steps";
        return 1;
    }
    // The clock is read once per 6,400 instructions, and idle time between queries counts towards
    // the deadline.
    if (++guard.checks_ % kChecksPerClockRead == 0 && std::chrono::steady_clock::now() > guard.deadline_) {
        tStopReason = "the queries exceeded their budget of " + std::to_string(guard.budgetTime_.count()) + " ms";
        return 1;
    }
    return 0;
}

std::optional<std::string> nonTableSchemaProblem(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT type, name FROM sqlite_master WHERE type IN ('view', 'trigger') OR "
                           "(type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%') LIMIT 1",
                           -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    std::optional<std::string> problem;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        // The query admits type 'table' only for virtual tables, so plain tables never get here.
        const std::string kind = type && std::string(type) == "table" ? "virtual table" : (type ? type : "?");
        problem = "the database holds the " + kind + " " + quotedSidecarText(name ? name : "") +
                  "; only plain tables are read from a sidecar";
    }
    // The type and name pointers belong to the statement, so the message has to be complete before
    // this.
    sqlite3_finalize(statement);
    return problem;
}

}  // namespace tsr::metadata
