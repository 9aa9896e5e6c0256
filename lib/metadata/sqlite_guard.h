#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

// What a read-only sidecar connection may do. A sidecar is data from outside: its schema may
// hold views that recurse without end, virtual tables or triggers, and its queries must not
// run for ever nor spill into temporary files.
namespace tsr::metadata {

struct SqliteBudget {
    int64_t steps;  // virtual-machine instructions over the connection's life
    std::chrono::milliseconds time;
};

// Far beyond what the largest real sidecar needs (hundreds of millions of steps, seconds).
inline constexpr SqliteBudget kSqliteReadBudget{4'000'000'000, std::chrono::seconds(120)};

// The budget of read-only connections opened from now on; tests set small ones.
void setSqliteReadBudget(SqliteBudget budget);

class SqliteReadGuard {
public:
    // Switches off views, triggers and virtual-table modules, keeps temporary storage in memory
    // and installs the progress handler that enforces the budget and the read-cancel flag.
    explicit SqliteReadGuard(sqlite3* db);
    ~SqliteReadGuard();
    SqliteReadGuard(const SqliteReadGuard&) = delete;
    SqliteReadGuard& operator=(const SqliteReadGuard&) = delete;

    // Why the calling thread's latest guarded query was stopped; empty when none was.
    static const std::string& stopReason();

private:
    static int progress(void* guard);

    sqlite3* db_;
    int64_t stepsLeft_;
    int64_t budgetSteps_;
    int64_t checks_ = 0;
    std::chrono::milliseconds budgetTime_;
    std::chrono::steady_clock::time_point deadline_;
};

// The schema's first view, trigger or virtual table, as a message; nothing when there is none
// or when the schema cannot be read (the queries that follow report that themselves).
std::optional<std::string> nonTableSchemaProblem(sqlite3* db);

}  // namespace tsr::metadata
