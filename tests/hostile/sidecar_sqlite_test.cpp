/*
 * Tests what the open does with SQLite sidecars that are altered, damaged, too large or cancelled,
 * and that text from them is escaped in messages. Most tests write a small capture, change its
 * database through a separate connection with execute, then call open and read tsr_last_error. The
 * read budget and the cancel flag are process-wide settings, so a test that changes one puts it
 * back before it ends.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "metadata/sqlite_guard.h"
#include "metadata/sqlite_query.h"
#include "synth/synth.h"
#include "test_support.h"
#include "video_fixtures.h"

namespace {

const std::string kOpen = "tsr_video_open_composite: ";
// Prefix for a database turned away while it is being opened, before the capture is queried;
// kNoCapture marks a failure of the capture query itself.
const std::string kUnreadable = kOpen + "Reading SQLite file failed: Failed to open database: ";
const std::string kNoCapture = kOpen + "Failed to read capture metadata from SQLite file: ";

// A small PAL capture with only an SQLite sidecar; returns the .tbc path.
std::string sqliteCapture(const tsr::test::TempDir& dir) {
    tsr::synth::Options options;
    options.frames = 2;
    options.keepTruth = false;
    EXPECT_TRUE(tsr::synth::writeCapture(tsr::synth::generate(options), (dir / "cap").string(),
                                         tsr::synth::SidecarFormat::Db, ""));
    return (dir / "cap.tbc").string();
}

void execute(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    // ASSERT leaves only this helper, so the calling test carries on after a failed open.
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

tsr_status open(const std::string& capture) {
    tsr_video* video = nullptr;
    const tsr_status status = tsr_video_open_composite(capture.c_str(), nullptr, nullptr, &video);
    // The video is dropped at once, as callers want only the status and the message, which they
    // read after this returns.
    tsr_video_free(video);
    return status;
}

struct Case {
    std::string name;
    std::string sql;  // run on the sidecar before opening
    tsr_status status;
    std::string message;  // the whole message, or its start when `prefixOnly`
    bool prefixOnly = false;
};

TEST(SqliteSidecar, OnlyPlainTablesAreReadAndSqliteReasonsAreCarried) {
    // The recursion has no limit, so reading this view row by row would never end. It has to be
    // refused for being a view, before a query touches it.
    const std::string recursiveView =
        "CREATE VIEW field_record AS WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n) "
        "SELECT 1 AS capture_id, i AS field_id, NULL AS audio_samples FROM n;";
    // The last row stores 1 + 7 + 1 + 1000000 = 1000009 bytes as the system name. The message
    // shows the first 200 of them, the nine leading ones and 191 x, with the two control
    // characters written as \x1b and \x07, and then gives the full length.
    const std::vector<Case> cases = {
        {"recursive view as field_record", "DROP TABLE field_record;" + recursiveView, TSR_E_METADATA_CORRUPT,
         kUnreadable + "the database holds the view 'field_record'; only plain tables are read from a sidecar"},
        {"view as capture", "ALTER TABLE capture RENAME TO c0; CREATE VIEW capture AS SELECT * FROM c0;",
         TSR_E_METADATA_CORRUPT,
         kUnreadable + "the database holds the view 'capture'; only plain tables are read from a sidecar"},
        {"trigger", "CREATE TRIGGER t AFTER INSERT ON capture BEGIN DELETE FROM capture; END;",
         TSR_E_METADATA_CORRUPT,
         kUnreadable + "the database holds the trigger 't'; only plain tables are read from a sidecar"},
        {"virtual table", "DROP TABLE vbi; CREATE VIRTUAL TABLE vbi USING fts5(field_id);", TSR_E_METADATA_CORRUPT,
         kUnreadable + "the database holds the virtual table 'vbi'; only plain tables are read from a sidecar"},
        {"missing capture table", "DROP TABLE pcm_audio_parameters; DROP TABLE capture;", TSR_E_METADATA_CORRUPT,
         kNoCapture + "Failed to execute capture metadata query: no such table: capture"},
        {"missing column", "ALTER TABLE capture DROP COLUMN field_width;", TSR_E_METADATA_CORRUPT,
         kNoCapture + "Failed to execute capture metadata query: no such column: field_width"},
        {"escape sequence in the system",
         "PRAGMA ignore_check_constraints = ON; UPDATE capture SET system = char(27) || '[31mPAL' || char(7) || printf('%.*c', 1000000, 'x');",
         TSR_E_METADATA_CORRUPT,
         kOpen + "Unknown video system: '\\x1b[31mPAL\\x07" + std::string(191, 'x') + "... (1000009 bytes)'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory and capture for each case, since the SQL changes the sidecar for good.
        tsr::test::TempDir dir;
        const std::string capture = sqliteCapture(dir);
        execute(capture + ".db", c.sql);
        EXPECT_EQ(open(capture), c.status);
        EXPECT_EQ(tsr_last_error(), c.message);
    }
}

TEST(SqliteSidecar, ATruncatedDatabaseCarriesSqlitesReason) {
    tsr::test::TempDir dir;
    const std::string capture = sqliteCapture(dir);
    std::filesystem::resize_file(capture + ".db", 3000);
    EXPECT_EQ(open(capture), TSR_E_METADATA_CORRUPT);
    const std::string message = tsr_last_error();
    EXPECT_EQ(message.rfind(kOpen, 0), 0u) << message;
    // Only the start and one word are compared, because the rest of the sentence is SQLite's own
    // wording.
    EXPECT_NE(message.find("malformed"), std::string::npos) << message;
}

// Plain tables can still be large; the budget bounds the work of reading them.
TEST(SqliteSidecar, QueriesStopAtTheirStepBudget) {
    tsr::test::TempDir dir;
    const std::string capture = sqliteCapture(dir);
    // The LIMIT ends the recursion at 20000 rows. Their third value runs from 1000 down to 1 over
    // and over, with the fourth one above it: i = 0 gives 1000 and 1001, i = 999 gives 1 and 2.
    execute(capture + ".db",
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n LIMIT 20000) "
            "INSERT INTO drop_outs SELECT capture_id, 0, 1000 - i % 1000, 1001 - i % 1000, 30 FROM capture, n;");
    // The time limit is generous so that the step limit is what stops the queries.
    tsr::metadata::setSqliteReadBudget({100000, std::chrono::seconds(60)});
    const tsr_status status = open(capture);
    // Restored before the checks, because the last open has to run under the normal budget. Its
    // success shows that the rows themselves are acceptable and only the budget stopped the first
    // try.
    tsr::metadata::setSqliteReadBudget(tsr::metadata::kSqliteReadBudget);
    EXPECT_EQ(status, TSR_E_METADATA_CORRUPT);
    EXPECT_NE(std::string(tsr_last_error()).find("interrupted: the queries exceeded their budget of 100000 steps"),
              std::string::npos)
        << tsr_last_error();
    EXPECT_EQ(open(capture), TSR_OK) << tsr_last_error();
}

TEST(SqliteSidecar, ARaisedCancelFlagStopsEveryKindOfOpen) {
    tsr::test::TempDir dir;
    const std::string sqlite = sqliteCapture(dir);
    tsr::synth::Options options;
    options.frames = 2;
    options.keepTruth = false;
    // This ASSERT can leave the test, so it comes before the flag is set and can't leave it set
    // for later tests.
    ASSERT_TRUE(tsr::synth::writeCapture(tsr::synth::generate(options), (dir / "json").string(),
                                         tsr::synth::SidecarFormat::Json, ""));
    const uint8_t raised = 1;
    // The library is handed the address, so the variable must outlive each open made while the
    // flag is set.
    tsr_set_open_cancel_flag(&raised);
    for (const std::string& capture : {sqlite, (dir / "json.tbc").string()}) {
        SCOPED_TRACE(capture);
        EXPECT_EQ(open(capture), TSR_E_CANCELLED);
        EXPECT_EQ(tsr_last_error(), kOpen + "cancelled");
    }
    // Withdrawn before the local variable goes out of scope; the open that follows shows that a
    // cancelled one leaves nothing behind.
    tsr_set_open_cancel_flag(nullptr);
    EXPECT_EQ(open(sqlite), TSR_OK) << tsr_last_error();
}

TEST(SqliteSidecar, ConnectionsAreReadOnlyWithTemporaryStorageInMemory) {
    tsr::test::TempDir dir;
    const std::string capture = sqliteCapture(dir);
    tsr::metadata::SqliteConnection connection(capture + ".db", tsr::metadata::SqliteConnection::Mode::ReadOnly);
    ASSERT_TRUE(connection.isOpen()) << connection.errorMessage();
    tsr::metadata::SqliteQuery query(connection.handle());
    // The && chain keeps the needed order: prepare, run, then step to the first row, without which
    // there is no value to read.
    ASSERT_TRUE(query.prepare("PRAGMA temp_store") && query.exec() && query.next());
    EXPECT_EQ(query.value(0).toInt(), 2);  // MEMORY
    // A write on this connection has to fail, which shows that the read-only mode reaches SQLite.
    EXPECT_FALSE(connection.executeScript("CREATE TABLE x (a)"));
}

TEST(SqliteSidecar, RawCaptureSidecarTextIsEscaped) {
    tsr::test::TempDir dir;
    tsr::test::writeSamples(dir / "cap.cvbs", std::vector<uint16_t>(1135 * 313 * 2, 16384));
    tsr::test::CvbsSidecar sidecar;
    // \a is the byte 7, so the message has to show it as \x07, while the printable characters in
    // between pass unchanged.
    sidecar.preset = "\x1b]0;owned\a";
    tsr::test::writeCvbsSidecar(dir / "cap.meta", sidecar);
    EXPECT_EQ(open((dir / "cap.cvbs").string()), TSR_E_METADATA_CORRUPT);
    EXPECT_EQ(tsr_last_error(), kOpen + "CVBS metadata: unknown video standard preset '\\x1b]0;owned\\x07'");
}

}  // namespace
