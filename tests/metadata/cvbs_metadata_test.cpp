/*
 * Turns small SQLite sidecars into typed metadata through readCvbsMetadata and checks either the
 * values or the exact error text. The tests that need a database describe it as a schema version
 * plus SQL, which the fixture writes to a scratch directory before the reader opens the path. A
 * failed read returns an empty result and leaves its reason in the last-error state, which lives
 * outside the fixture. That state is therefore cleared after each test, and a test must look at it
 * before its next read.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error_state.h"
#include "metadata/cvbs_metadata_sqlite.h"
#include "test_support.h"

namespace {

using namespace tsr;
using metadata::readCvbsMetadata;

// No column is NOT NULL, so a row may leave out whatever a test does not need. SQLite's column
// types are only affinities: black_level can hold the text 'dark', which the bad-sidecar cases
// use.
const char* const TABLE = R"sql(
CREATE TABLE cvbs_file (id INTEGER PRIMARY KEY, preset TEXT, sample_encoding_preset TEXT,
    signal_state_preset TEXT, signal_type TEXT, decoder TEXT, git_branch TEXT, git_commit TEXT,
    number_of_sequential_frames INTEGER, black_level INTEGER, has_nonstandard_values INTEGER,
    capture_notes TEXT, extra TEXT);
)sql";

// A valid row with the five text columns set and the rest NULL. The failing cases append an UPDATE
// without a WHERE clause, which is enough because the table then holds this row alone.
const char* const PAL_ROW =
    "INSERT INTO cvbs_file (preset, sample_encoding_preset, signal_state_preset, signal_type, decoder) "
    "VALUES ('PAL', 'CVBS_U16_4FSC', 'STANDARD_TBC_LOCKED', 'composite', 'cvbs-decode');";

class CvbsMetadata : public ::testing::Test {
protected:
    void TearDown() override { detail::clear_last_error(); }

    // A sidecar made through the SQLite API, as the capture tool would.
    std::string sidecar(const std::string& name, int version, const std::string& sql) {
        // Names must differ within one test: a second call with the same name would reopen the
        // first database, and its CREATE TABLE would fail.
        const auto path = dir / name;
        sqlite3* db = nullptr;
        // sqlite3_open creates the file when it is absent. EXPECT is used because gtest's ASSERT
        // macros do not compile in a function that returns a value.
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        // The caller's SQL is pasted before COMMIT, so its last statement must end in a semicolon.
        // With empty SQL the script still sets the version, giving a real database that has no
        // table.
        const std::string script =
            "BEGIN;PRAGMA user_version = " + std::to_string(version) + ";" + sql + "COMMIT;";
        // SQLite sets the message only on failure, and streaming a null char pointer is not
        // allowed, hence the fallback to an empty text.
        EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        return path.string();
    }

    test::TempDir dir;
};

TEST_F(CvbsMetadata, ReadsEveryColumn) {
    // The second row would fail as an unknown preset if it were used, so a successful read shows
    // that only the first row counts.
    const std::string path = sidecar("yc.meta", 10, std::string(TABLE) + R"sql(
INSERT INTO cvbs_file (preset, sample_encoding_preset, signal_state_preset, signal_type, decoder, git_branch,
    git_commit, number_of_sequential_frames, black_level, has_nonstandard_values, capture_notes)
    VALUES ('PAL_M', 'CVBS_S16_FSC', 'NONSTANDARD_RAW', 'yc', 'cvbs-decode', 'main', 'abc', 5000000000, -300, 1,
    'notes');
INSERT INTO cvbs_file (preset) VALUES ('ignored');
)sql");
    const auto meta = readCvbsMetadata(path);
    ASSERT_TRUE(meta) << detail::get_last_error();
    EXPECT_EQ(meta->videoStandard, format::findVideoStandardByName("PAL_M"));
    // The stored text is CVBS_S16_FSC, without the 4 that the enumerator has.
    EXPECT_EQ(meta->sampleEncoding, format::SampleEncoding::CVBS_S16_4FSC);
    EXPECT_EQ(meta->signalState, format::SignalState::NONSTANDARD_RAW);
    EXPECT_TRUE(meta->isYc);
    EXPECT_EQ(meta->decoder, "cvbs-decode");
    EXPECT_EQ(meta->gitBranch, "main");
    EXPECT_EQ(meta->gitCommit, "abc");
    // 5000000000 does not fit in 32 bits, so the count has to stay 64-bit all the way from the
    // column.
    EXPECT_EQ(meta->numberOfSequentialFrames, 5000000000);
    EXPECT_EQ(meta->blackLevel, -300);
    EXPECT_EQ(meta->hasNonstandardValues, true);
    EXPECT_EQ(meta->captureNotes, "notes");
}

TEST_F(CvbsMetadata, NullOptionalColumnsStayAbsent) {
    for (int version : {7, 8, 9, 10}) {
        SCOPED_TRACE(version);
        const auto meta = readCvbsMetadata(sidecar(std::to_string(version) + ".meta", version,
                                                   std::string(TABLE) + PAL_ROW));
        ASSERT_TRUE(meta) << detail::get_last_error();
        EXPECT_EQ(meta->videoStandard, format::findVideoStandardByName("PAL"));
        EXPECT_FALSE(meta->isYc);
        // These check that a value is absent, which is different from a stored zero or false.
        EXPECT_FALSE(meta->blackLevel);
        EXPECT_FALSE(meta->numberOfSequentialFrames);
        EXPECT_FALSE(meta->hasNonstandardValues);
        EXPECT_FALSE(meta->gitBranch);
        EXPECT_FALSE(meta->captureNotes);
    }
}

TEST_F(CvbsMetadata, BadSidecarsFailWithTheirMessage) {
    const std::string table = TABLE;
    struct Case {
        const char* name;
        int version;
        std::string sql;
        std::string error;  // after "CVBS metadata: "; {path} stands for the sidecar's path
    };
    // Each case breaks one thing and pins the whole message. Presets match by exact case, so 'pal'
    // fails, and a NULL preset is reported like an unknown name. 5000000000 is valid as a frame
    // count but out of range as a black level.
    const std::vector<Case> cases = {
        {"v6", 6, table + PAL_ROW, "user_version = 6 (expected 7 to 10) in {path}"},
        {"v11", 11, table + PAL_ROW, "user_version = 11 (expected 7 to 10) in {path}"},
        {"no table", 7, "", "failed to read cvbs_file row from {path}: no such table: cvbs_file"},
        {"empty table", 7, table, "failed to read cvbs_file row from {path}: no more rows available"},
        {"secam", 7, table + PAL_ROW + "UPDATE cvbs_file SET preset = 'SECAM';",
         "unknown video standard preset 'SECAM'"},
        {"lower case", 7, table + PAL_ROW + "UPDATE cvbs_file SET preset = 'pal';",
         "unknown video standard preset 'pal'"},
        {"null preset", 7, table + PAL_ROW + "UPDATE cvbs_file SET preset = NULL;", "unknown video standard preset ''"},
        {"encoding", 7, table + PAL_ROW + "UPDATE cvbs_file SET sample_encoding_preset = 'U16';",
         "unknown sample encoding preset 'U16'"},
        {"state", 7, table + PAL_ROW + "UPDATE cvbs_file SET signal_state_preset = 'LOCKED';",
         "unknown signal state preset 'LOCKED'"},
        {"signal type", 7, table + PAL_ROW + "UPDATE cvbs_file SET signal_type = 'YC';", "unknown signal_type 'YC'"},
        {"text black", 7, table + PAL_ROW + "UPDATE cvbs_file SET black_level = 'dark';",
         "failed to read cvbs_file row from {path}: Column black_level holds text that is not a number"},
        {"huge black", 7, table + PAL_ROW + "UPDATE cvbs_file SET black_level = 5000000000;",
         "failed to read cvbs_file row from {path}: Column black_level holds a number out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = sidecar(std::string(c.name) + ".meta", c.version, c.sql);
        std::string expected = "CVBS metadata: " + c.error;
        // The 6 is the length of "{path}". Messages without the placeholder are compared as they
        // stand.
        if (const size_t at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path);
        EXPECT_FALSE(readCvbsMetadata(path));
        EXPECT_EQ(detail::get_last_error(), expected);
    }
}

TEST_F(CvbsMetadata, MissingOrForeignFilesFail) {
    const std::string missing = (dir / "none.meta").string();
    EXPECT_FALSE(readCvbsMetadata(missing));
    EXPECT_EQ(detail::get_last_error(), "CVBS metadata: could not open " + missing + ": unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(missing));  // read-only: nothing is created

    const std::string text = (dir / "text.meta").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(text) << "preset=PAL\nsignal_type=composite\nthis is not an SQLite database, only text\n";
    EXPECT_FALSE(readCvbsMetadata(text));
    // SQLite does not look at the header until the first query, so opening a text file succeeds
    // and the failure shows up as version -1.
    EXPECT_EQ(detail::get_last_error(), "CVBS metadata: user_version = -1 (expected 7 to 10) in " + text);
}

}  // namespace
