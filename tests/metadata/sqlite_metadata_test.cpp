/*
 * Checks that the metadata model survives being written to and read from an SQLite sidecar, and
 * that databases it did not write are read or refused in a defined way. fullModel supplies a model
 * with every kind of side data, while makeDatabase and countRows go to SQLite directly, so that a
 * test can prepare or inspect a file without the code under test. Failures are judged by the
 * library's last error, which the fixture clears after each test. Rows use a zero-based field_id
 * where the model counts fields from 1.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "base/error_state.h"
#include "json_document.h"
#include "log_capture.h"
#include "metadata/core.h"
#include "metadata/ld_metadata_sqlite.h"
#include "tessaro/tessaro.h"
#include "test_support.h"

namespace {

using namespace tsr::metadata;

// Builds a database the way another tool would, straight through the SQLite API.
void makeDatabase(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // ASSERT macros return from this helper only, so it must return void and the calling test runs
    // on after a failure.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // One transaction around the script: if a statement fails, sqlite3_exec stops before COMMIT,
    // and closing the connection rolls the rest back. A script ending in its own semicolon only
    // adds an empty statement, which SQLite ignores.
    const int rc = sqlite3_exec(db, ("BEGIN;" + sql + ";COMMIT;").c_str(), nullptr, nullptr, &error);
    // Copied before sqlite3_free releases it; the pointer stays null when the script succeeds.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    // Asserted only after closing, so a failed script does not leave the database open.
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Gives -1 when the count cannot be taken, for instance because the table is absent, which keeps
// that case apart from an empty table's 0.
int64_t countRows(const std::filesystem::path& path, const char* table) {
    sqlite3* db = nullptr;
    // Read-only, so counting never creates a file. The result is not checked here because a failed
    // open makes the prepare below fail as well.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    int64_t count = -1;
    // The table name is pasted into the text because SQL parameters cannot stand for identifiers.
    if (sqlite3_prepare_v2(db, (std::string("SELECT COUNT(*) FROM ") + table).c_str(), -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    // Must come before the close, which refuses while a statement is open; a null statement is
    // accepted.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// A capture table as older writers made it: no blanking level, active lines present, no side
// tables besides dropouts.
const char* const OTHER_TOOL_SCHEMA = R"sql(
CREATE TABLE capture (capture_id INTEGER PRIMARY KEY, system TEXT, decoder TEXT, git_branch TEXT,
    git_commit TEXT, video_sample_rate REAL, active_video_start INTEGER, active_video_end INTEGER,
    field_width INTEGER, field_height INTEGER, number_of_sequential_fields INTEGER,
    colour_burst_start INTEGER, colour_burst_end INTEGER, is_mapped INTEGER, is_subcarrier_locked INTEGER,
    is_widescreen INTEGER, white_16b_ire INTEGER, black_16b_ire INTEGER, capture_notes TEXT,
    first_active_frame_line INTEGER, last_active_frame_line INTEGER);
CREATE TABLE field_record (capture_id INTEGER, field_id INTEGER, audio_samples INTEGER, decode_faults INTEGER,
    disk_loc REAL, efm_t_values INTEGER, field_phase_id INTEGER, file_loc INTEGER, is_first_field INTEGER,
    median_burst_ire REAL, pad INTEGER, sync_conf INTEGER, ntsc_is_fm_code_data_valid INTEGER,
    ntsc_fm_code_data INTEGER, ntsc_field_flag INTEGER, ntsc_is_video_id_data_valid INTEGER,
    ntsc_video_id_data INTEGER, ntsc_white_flag INTEGER);
CREATE TABLE drop_outs (capture_id INTEGER, field_id INTEGER, startx INTEGER, endx INTEGER, field_line INTEGER);
)sql";

// Compares whole messages, not parts of them, so a changed wording counts as 0.
int countLines(const tsr::test::LogCapture& log, int level, const std::string& text) {
    const std::vector<std::string> lines = log.at(level);
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

// A model using every column and side table, finished the way a reader finishes one.
LdDecodeMetaData fullModel(int fields) {
    LdDecodeMetaData model;
    VideoParameters video;
    video.system = VideoSystem::PAL;
    video.isSubcarrierLocked = true;
    video.isWidescreen = true;
    video.colourBurstStart = 98;
    video.colourBurstEnd = 138;
    video.activeVideoStart = 185;
    video.activeVideoEnd = 1107;
    video.white16bIre = 54016;
    video.black16bIre = 16384;
    // Differs from the black level, so a reader that fell back to black would be noticed.
    video.blanking16bIre = 16000;
    video.fieldWidth = 1135;
    video.fieldHeight = 313;
    video.sampleRate = 17734475.0;
    video.isMapped = true;
    // The quotes would break an SQL statement that pasted the text in instead of binding it.
    video.tapeFormat = "VHS 'quoted'";
    video.gitBranch = "main";
    video.gitCommit = "abc123";
    model.setVideoParameters(video);
    model.setPcmAudioParameters({44100.0, true, true, 16, true});
    for (int i = 0; i < fields; ++i) {
        Field field;
        // Indexes 0, 2, 4 are first fields, so field 1 leads and the parity alternates.
        field.isFirstField = i % 2 == 0;
        field.syncConf = 90 + i;
        field.medianBurstIRE = 17.5 + i;
        field.fieldPhaseID = i % 8 + 1;
        field.audioSamples = 882 + i;
        field.pad = i == 1;
        field.diskLoc = 150.25 + i;
        // The shift binds tighter than the bar: 8589934592 with the index in the low bits, too
        // large for 32 bits.
        field.fileLoc = int64_t{1} << 33 | i;
        field.decodeFaults = i;
        field.efmTValues = 24000 + i;
        field.vitsMetrics = {true, 34.5, 35.25};
        if (i % 2 == 0) field.vbi = {true, {9152512, 15729156 + i, 0}};
        // Only the third field has VITC, so models of one or two fields never need the vitc table.
        if (i == 2) field.vitc = {true, {1, 2, 3, 4, 5, 6, 7, 8}};
        // One byte is left at -1, the unset value, which has to come back as -1 and not as 0.
        if (i == 3) field.cc = {true, 0x14, -1};
        if (i == 0) field.ntsc = {true, true, 7, true, false, 0, true};
        // A field at index i gets i dropouts, so three fields have 0 + 1 + 2 = 3 and the first has
        // none.
        for (int run = 0; run < i; ++run) field.dropOuts.append(100 * run, 100 * run + 20, 10 + run);
        model.appendField(field);
    }
    model.initialiseVideoSystemParameters();
    // Has to follow the loop, because the map sums the audio counts of the fields appended so far.
    model.generatePcmAudioMap();
    return model;
}

// GoogleTest builds a new fixture object for each test, so each has a TempDir of its own.
class SqliteMetadata : public ::testing::Test {
protected:
    // The last error outlives a test's models, so it is cleared here to keep it from reaching the
    // next test.
    void TearDown() override { tsr_clear_last_error(); }
    tsr::test::TempDir dir;
};

TEST_F(SqliteMetadata, WrittenModelReadsBackUnchanged) {
    const LdDecodeMetaData model = fullModel(5);
    const auto path = (dir / "cap.tbc.db").string();
    ASSERT_TRUE(model.write(path)) << tsr_last_error();
    LdDecodeMetaData loaded;
    ASSERT_TRUE(loaded.read(path)) << tsr_last_error();
    // The parts are compared before the whole, so that a failure names the part or field that
    // differs.
    EXPECT_EQ(loaded.getVideoParameters(), model.getVideoParameters());
    EXPECT_EQ(loaded.getPcmAudioParameters(), model.getPcmAudioParameters());
    ASSERT_EQ(loaded.getNumberOfFields(), 5);
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(loaded.getField(n), model.getField(n)) << "field " << n;
    EXPECT_EQ(loaded, model);
}

// JSON sidecar -> model -> SQLite sidecar -> model must change nothing.
void expectSameAfterSqliteTrip(const std::string& jsonPath, const std::filesystem::path& dbPath) {
    LdDecodeMetaData fromJson;
    ASSERT_TRUE(fromJson.read(jsonPath)) << tsr_last_error();
    ASSERT_TRUE(fromJson.write(dbPath.string())) << tsr_last_error();
    LdDecodeMetaData fromSqlite;
    ASSERT_TRUE(fromSqlite.read(dbPath.string())) << tsr_last_error();
    EXPECT_EQ(fromSqlite.getVideoParameters(), fromJson.getVideoParameters());
    // Asserted, because the loops below index both models by the same field numbers.
    ASSERT_EQ(fromSqlite.getNumberOfFields(), fromJson.getNumberOfFields());
    for (int n = 1; n <= fromJson.getNumberOfFields(); ++n)
        EXPECT_EQ(fromSqlite.getField(n), fromJson.getField(n)) << "field " << n;
    // Starts are running sums of the sample counts, so one lost count shifts the start of every
    // later field.
    for (int n = 1; n <= fromJson.getNumberOfFields(); ++n)
        EXPECT_EQ(fromSqlite.getFieldPcmAudioStart(n), fromJson.getFieldPcmAudioStart(n));
    EXPECT_EQ(fromSqlite, fromJson);
}

TEST_F(SqliteMetadata, JsonSidecarSurvivesTheSqliteForm) {
    // Field 1 carries its caption bytes inside the ntsc object, field 2 in a cc object with one
    // byte unset. The dropout lines run 5, 6, 5, so a reader that sorted them by line would change
    // the order. The model read from JSON is the reference, so whatever that reader makes of the
    // fractional black level is what SQLite must preserve.
    const auto json = dir / "cap.tbc.json";
    tsr::test::writeText(json, tsr::test::document(
        R"("system":"PAL-M","isSubcarrierLocked":true,"isWidescreen":true,"colourBurstStart":75,)"
        R"("colourBurstEnd":95,"activeVideoStart":124,"activeVideoEnd":892,"white16bIre":51200,)"
        R"("black16bIre":18048.4,"fieldWidth":909,"fieldHeight":263,"sampleRate":14302447.552447554,)"
        R"("isMapped":true,"tapeFormat":"VHS","gitBranch":"dev","gitCommit":"4c27052")",
        R"({"seqNo":1,"isFirstField":true,"syncConf":90,"medianBurstIRE":17.692,"fieldPhaseID":5,)"
        R"("audioSamples":881,"decodeFaults":2,"efmTValues":24552,"diskLoc":150.4,"fileLoc":120347040000,)"
        R"("pad":false,"vitsMetrics":{"wSNR":34.7,"bPSNR":35.2},"vbi":{"vbiData":[9152512,15729156]},)"
        R"("ntsc":{"isFmCodeDataValid":true,"fmCodeData":3,"fieldFlag":true,"isVideoIdDataValid":false,)"
        R"("videoIdData":0,"whiteFlag":true,"ccData0":20,"ccData1":44},)"
        R"("dropOuts":{"startx":[10,20,400],"endx":[30,25,420],"fieldLine":[5,6,5]}},)"
        R"({"seqNo":2,"isFirstField":false,"pad":true,"vitc":{"vitcData":[1,2,3,4,5,6,7,8]},)"
        R"("cc":{"data0":-1,"data1":7},"ntsc":{"isVideoIdDataValid":true,"videoIdData":77}})",
        2) + "\n");
    expectSameAfterSqliteTrip(json.string(), dir / "cap.tbc.db");
}

TEST_F(SqliteMetadata, RealCapturesSurviveTheSqliteForm) {
    // Without the captures folder the test reports itself as skipped instead of passing.
    if (!tsr::test::haveCaptures()) GTEST_SKIP() << "no captures folder";
    for (const char* name : {"ntsc_composite.tbc.json", "ntsc_svideo.tbc.json", "pal_composite_ld.tbc.json"}) {
        // Failures are reported at lines inside the shared helper, so the trace is what tells the
        // captures apart.
        SCOPED_TRACE(name);
        expectSameAfterSqliteTrip((tsr::test::capturesDir() / name).string(), dir / (std::string(name) + ".db"));
    }
}

TEST_F(SqliteMetadata, RewritingReplacesInsteadOfDuplicating) {
    const auto path = (dir / "cap.db").string();
    ASSERT_TRUE(fullModel(6).write(path));
    const LdDecodeMetaData smaller = fullModel(3);
    // Opened after the first write, so the one expected message belongs to the second.
    tsr::test::LogCapture log;
    ASSERT_TRUE(smaller.write(path));
    EXPECT_EQ(countLines(log, TSR_LOG_DEBUG, "Updating existing SQLite file with capture_id: 1"), 1);
    EXPECT_EQ(countRows(path, "capture"), 1);
    // Rows left over from the six-field model would raise this towards 0 + 1 + 2 + 3 + 4 + 5 = 15.
    EXPECT_EQ(countRows(path, "drop_outs"), 0 + 1 + 2);
    LdDecodeMetaData loaded;
    ASSERT_TRUE(loaded.read(path)) << tsr_last_error();
    EXPECT_EQ(loaded, smaller);
}

TEST_F(SqliteMetadata, FailedFieldRowsUndoTheWholeWrite) {
    const auto path = dir / "cap.db";
    // A single field has no VITC, so this model still reads back whole once the vitc table is
    // gone.
    const LdDecodeMetaData original = fullModel(1);
    ASSERT_TRUE(original.write(path.string()));
    // Writing over an existing file does not bring the table back, so the insert of the third
    // field's VITC fails.
    makeDatabase(path, "DROP TABLE vitc;");
    tsr::test::LogCapture log;
    EXPECT_FALSE(fullModel(3).write(path.string()));  // its third field carries VITC
    EXPECT_EQ(tsr::detail::get_last_error(), "Writing SQLite file failed: 1 of 3 fields could not be written");
    EXPECT_EQ(countLines(log, TSR_LOG_DEBUG, "Failed to insert VITC: no such table: vitc"), 1);
    LdDecodeMetaData loaded;
    ASSERT_TRUE(loaded.read(path.string())) << tsr_last_error();
    // One failed field out of three undoes the replaced capture row and the two good fields as
    // well, leaving the earlier contents.
    EXPECT_EQ(loaded, original);
}

// Row ids come from the position in the model: field 2 is stored as field_id 1 whatever its seqNo
// says, and reading numbers it 2 again.
TEST_F(SqliteMetadata, FieldPositionNotSeqNoNamesTheRow) {
    LdDecodeMetaData model = fullModel(3);
    Field odd = model.getField(2);
    odd.seqNo = 1;  // a sidecar's duplicate number must not make one row replace another
    model.updateField(odd, 2);
    const auto path = (dir / "cap.db").string();
    ASSERT_TRUE(model.write(path));
    LdDecodeMetaData loaded;
    ASSERT_TRUE(loaded.read(path)) << tsr_last_error();
    ASSERT_EQ(loaded.getNumberOfFields(), 3);
    EXPECT_EQ(loaded.getField(2).seqNo, 2);
    // The value 91 shows that the row is the second field's own and not a copy of its neighbour.
    EXPECT_EQ(loaded.getField(2).syncConf, odd.syncConf);
}

TEST_F(SqliteMetadata, SecamCannotBeWrittenAndRollsBack) {
    LdDecodeMetaData model = fullModel(2);
    model.overrideVideoSystem(VideoSystem::SECAM);
    const auto path = (dir / "cap.db").string();
    EXPECT_FALSE(model.write(path));
    // The count is 0 and not -1: the tables are there, but the rows were rolled back.
    EXPECT_EQ(countRows(path, "capture"), 0);
    EXPECT_EQ(countRows(path, "field_record"), 0);
}

TEST_F(SqliteMetadata, ReadsDatabasesOfOtherWriters) {
    const auto path = dir / "other.db";
    // The rows cover what a foreign writer may leave: columns without a value, a field of capture
    // 2, a dropout for field 9 that has no row, and dropouts out of order. None of these may make
    // the read fail, and the rows of other captures or fields are ignored.
    makeDatabase(path, std::string(OTHER_TOOL_SCHEMA) + R"sql(
INSERT INTO capture (system, decoder, video_sample_rate, field_width, field_height, number_of_sequential_fields,
    white_16b_ire, black_16b_ire, first_active_frame_line, last_active_frame_line)
    VALUES ('SECAM', 'vhs-decode', 17734475.0, 1135, 313, 3, 54016, 16384, 1, 620);
INSERT INTO field_record (capture_id, field_id, is_first_field, ntsc_is_fm_code_data_valid,
    ntsc_is_video_id_data_valid, ntsc_video_id_data, ntsc_white_flag) VALUES (1, 0, 1, 0, 1, 5, 2);
INSERT INTO field_record (capture_id, field_id, ntsc_fm_code_data, ntsc_white_flag) VALUES (1, 1, 9, 1);
INSERT INTO field_record (capture_id, field_id, sync_conf) VALUES (1, 2, '77');
INSERT INTO field_record (capture_id, field_id) VALUES (2, 0);
INSERT INTO drop_outs VALUES (1, 0, 300, 310, 5), (1, 0, 100, 120, 7), (1, 2, 1, 2, 3), (1, 9, 1, 2, 3);
)sql");
    tsr::test::LogCapture log;
    LdDecodeMetaData model;
    ASSERT_TRUE(model.read(path.string())) << tsr_last_error();
    EXPECT_EQ(countLines(log, TSR_LOG_WARN, "blanking_16b_ire field not found in metadata - using black_16b_ire value"),
              1);
    // Line 1 is below SECAM's lowest, so the first line falls back with a warning; 620 is exclusive.
    EXPECT_EQ(countLines(log, TSR_LOG_WARN,
                         "Specified first active frame line 1 out of bounds (2 to 619), resetting to default (44)."),
              1);

    const VideoParameters& video = model.getVideoParameters();
    EXPECT_EQ(video.system, VideoSystem::SECAM);
    // The table has no blanking column, so the black level is used in its place.
    EXPECT_EQ(video.blanking16bIre, 16384);
    EXPECT_EQ(video.firstActiveFrameLine, 44);
    EXPECT_EQ(video.lastActiveFrameLine, 619);
    // No column stores this; it follows from the system and is not a quarter of the stored sample
    // rate.
    EXPECT_DOUBLE_EQ(video.fSC, 4286000.0);
    // Columns left NULL become -1 for this integer, false for the flag and an empty string for the
    // text below.
    EXPECT_EQ(video.colourBurstStart, -1);
    EXPECT_FALSE(video.isSubcarrierLocked);
    EXPECT_EQ(video.gitBranch, "");
    // There is no table for the audio parameters, so they stay unset and the getter throws.
    EXPECT_THROW(model.getPcmAudioParameters(), std::runtime_error);

    ASSERT_EQ(model.getNumberOfFields(), 3);
    const Field& first = model.getField(1);
    EXPECT_EQ(first.seqNo, 1);
    EXPECT_TRUE(first.isFirstField);
    // In use although the FM code is marked not valid: the validity columns hold values here,
    // while the second field leaves both NULL.
    EXPECT_TRUE(first.ntsc.inUse);
    EXPECT_EQ(first.ntsc.videoIdData, 5);
    EXPECT_FALSE(first.ntsc.whiteFlag);  // only 1 counts as set
    EXPECT_EQ(first.fieldPhaseID, -1);
    EXPECT_DOUBLE_EQ(first.diskLoc, -1.0);
    EXPECT_EQ(first.fileLoc, -1);
    EXPECT_FALSE(first.vbi.inUse);
    ASSERT_EQ(first.dropOuts.size(), 2u);
    // The dropout starting at 300 was inserted first, so the reader orders them by startx.
    EXPECT_EQ(first.dropOuts.startx(0), 100);
    EXPECT_EQ(first.dropOuts.fieldLine(0), 7);
    EXPECT_EQ(first.dropOuts.startx(1), 300);

    const Field& second = model.getField(2);
    EXPECT_FALSE(second.ntsc.inUse);
    // The values are loaded even though the block does not count as in use.
    EXPECT_EQ(second.ntsc.fmCodeData, 9);
    EXPECT_TRUE(second.ntsc.whiteFlag);
    // A missing sync confidence becomes 0, unlike the phase and location columns, which become -1.
    EXPECT_EQ(second.syncConf, 0);
    // The column's INTEGER affinity turns the quoted 77 into a number when the row is inserted.
    EXPECT_EQ(model.getField(3).syncConf, 77);
    // The row with field_id 2 belongs to field 3, one higher in the model's numbering.
    EXPECT_EQ(model.getField(3).dropOuts.size(), 1u);
}

TEST_F(SqliteMetadata, StoredActiveLinesApplyOnlyWhenBothAreGiven) {
    // The stored last line is exclusive, so 600 reads as 599. If either value is NULL, negative or
    // without a column, or the last is 0, the other is dropped too: a NULL first line gives 44 and
    // 619, not 44 and 599.
    const struct {
        const char* name;
        const char* change;  // applied to a PAL capture row with lines 50 and 600
        int32_t first, last;
    } cases[] = {
        {"both", "", 50, 599},
        {"highest exclusive", "UPDATE capture SET last_active_frame_line = 620;", 50, 619},
        {"null first", "UPDATE capture SET first_active_frame_line = NULL;", 44, 619},
        {"null last", "UPDATE capture SET last_active_frame_line = NULL;", 44, 619},
        {"negative first", "UPDATE capture SET first_active_frame_line = -1;", 44, 619},
        {"negative last", "UPDATE capture SET last_active_frame_line = -3;", 44, 619},
        {"zero last", "UPDATE capture SET last_active_frame_line = 0;", 44, 619},
        {"missing last", "ALTER TABLE capture DROP COLUMN last_active_frame_line;", 44, 619},
        {"missing first", "ALTER TABLE capture DROP COLUMN first_active_frame_line;", 44, 619},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (std::string(c.name) + ".db");
        // The count of 0 matches the empty field_record table; another number would make the read
        // fail.
        makeDatabase(path, std::string(OTHER_TOOL_SCHEMA) +
                               "INSERT INTO capture (system, number_of_sequential_fields, first_active_frame_line, "
                               "last_active_frame_line) VALUES ('PAL', 0, 50, 600);" +
                               c.change);
        tsr::test::LogCapture log;
        LdDecodeMetaData model;
        ASSERT_TRUE(model.read(path.string())) << tsr_last_error();
        EXPECT_EQ(model.getVideoParameters().firstActiveFrameLine, c.first);
        EXPECT_EQ(model.getVideoParameters().lastActiveFrameLine, c.last);
        EXPECT_EQ(log.find(TSR_LOG_WARN, "active frame line").size(), 0u);
    }
}

// Also: sidecars of older writers may lack the dropout table altogether.
TEST_F(SqliteMetadata, NullBlankingStaysUnsetAndMissingDropoutTableMeansNone) {
    const auto path = dir / "null.db";
    ASSERT_TRUE(fullModel(3).write(path.string()));
    // The blanking column is still there but holds NULL, which is a different case from a missing
    // column: the value stays -1 and black is not used.
    makeDatabase(path, "UPDATE capture SET blanking_16b_ire = NULL, number_of_sequential_fields = NULL;"
                       "DROP TABLE drop_outs;");
    tsr::test::LogCapture log;
    LdDecodeMetaData model;
    ASSERT_TRUE(model.read(path.string())) << tsr_last_error();
    EXPECT_EQ(model.getVideoParameters().blanking16bIre, -1);
    // A NULL count also turns off the comparison with the number of rows, so the three fields
    // still load.
    EXPECT_EQ(model.getVideoParameters().numberOfSequentialFields, -1);
    EXPECT_TRUE(log.at(TSR_LOG_WARN).empty());
    ASSERT_EQ(model.getNumberOfFields(), 3);
    // This field was written with two dropouts, so 0 shows that the missing table was read as
    // none.
    EXPECT_EQ(model.getField(3).dropOuts.size(), 0u);
    EXPECT_TRUE(model.getField(3).vitsMetrics.inUse);
}

TEST_F(SqliteMetadata, BadDatabasesFailWithTheirMessage) {
    // Announces two fields without adding them, so each case chooses rows that match, leave a gap
    // or fall short.
    const std::string capture = std::string(OTHER_TOOL_SCHEMA) +
                                "INSERT INTO capture (system, field_width, number_of_sequential_fields) "
                                "VALUES ('PAL', 1135, 2);";
    // Two rows with ids 0 and 1 satisfy the count and the sequence, so the one altered column is
    // the only defect.
    const std::string twoFields = "INSERT INTO field_record (capture_id, field_id) VALUES (1, 0), (1, 1);";
    struct Case {
        const char* name;
        std::string sql;  // empty: the file is written as plain text instead
        std::string error;
    };
    // The messages show the stage reached: the capture query, the system name, single columns,
    // then the field rows. Ids 0 and 2 fail because 1 was expected, and one row fails against the
    // announced 2. Text such as 'wide' stays text even in an INTEGER column, and 1e999 becomes
    // infinity, so both get past SQLite and must be refused by the reader.
    const std::vector<Case> cases = {
        {"text", "",
         "Failed to read capture metadata from SQLite file: Failed to execute capture metadata query: file is not a "
         "database"},
        {"empty", ";",
         "Failed to read capture metadata from SQLite file: Failed to execute capture metadata query: no such table: "
         "capture"},
        {"no capture table", "CREATE TABLE other (x);",
         "Failed to read capture metadata from SQLite file: Failed to execute capture metadata query: no such table: "
         "capture"},
        {"empty capture", OTHER_TOOL_SCHEMA,
         "Failed to read capture metadata from SQLite file: No capture metadata found in database - capture table may "
         "be empty"},
        {"unknown system", capture + "UPDATE capture SET system = 'PAL-X';", "Unknown video system: 'PAL-X'"},
        {"text width", capture + twoFields + "UPDATE capture SET field_width = 'wide';",
         "Reading SQLite file failed: Column field_width holds text that is not a number"},
        {"blob notes", capture + twoFields + "UPDATE capture SET capture_notes = x'00';",
         "Reading SQLite file failed: Column capture_notes holds binary data where text is expected"},
        {"huge height", capture + twoFields + "UPDATE capture SET field_height = 1e12;",
         "Reading SQLite file failed: Column field_height holds a number out of range"},
        {"infinite rate", capture + twoFields + "UPDATE capture SET video_sample_rate = 1e999;",
         "Reading SQLite file failed: Column video_sample_rate holds a number out of range"},
        {"text sync", capture + twoFields + "UPDATE field_record SET sync_conf = 'good';",
         "Reading SQLite file failed: Column sync_conf holds text that is not a number"},
        {"no fields table", "CREATE TABLE capture (capture_id INTEGER PRIMARY KEY, system TEXT, white_16b_ire, "
                            "black_16b_ire, decoder, git_branch, git_commit, video_sample_rate, "
                            "active_video_start, active_video_end, field_width, field_height, "
                            "number_of_sequential_fields, colour_burst_start, colour_burst_end, is_mapped, "
                            "is_subcarrier_locked, is_widescreen, capture_notes);"
                            "INSERT INTO capture (system) VALUES ('NTSC');",
         "Reading SQLite file failed: Failed to read field records: no such table: field_record"},
        {"gap", capture + "INSERT INTO field_record (capture_id, field_id) VALUES (1, 0), (1, 2);",
         "Reading SQLite file failed: field_record has field_id 2 where 1 was expected"},
        {"count", capture + "INSERT INTO field_record (capture_id, field_id) VALUES (1, 0);",
         "Reading SQLite file failed: number_of_sequential_fields is 2 but field_record has 1 rows"},
        {"null dropout", capture + twoFields + "INSERT INTO drop_outs VALUES (1, 1, NULL, 5, 3);",
         "Reading SQLite file failed: drop_outs.startx holds NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (std::string(c.name) + ".db");
        // The temporary stream is closed at the end of its statement, so the text is on disk
        // before the read.
        if (c.sql.empty())
            std::ofstream(path) << "{\"videoParameters\": {}}\n";
        else
            makeDatabase(path, c.sql);
        LdDecodeMetaData model;
        // Clears the previous case's message, which could otherwise pass for this one's.
        tsr_clear_last_error();
        EXPECT_FALSE(model.read(path.string()));
        EXPECT_EQ(tsr::detail::get_last_error(), c.error);
        // A failed read leaves the model empty, even where the capture row itself was good and
        // only the field rows failed.
        EXPECT_EQ(model.getNumberOfFields(), 0);
        EXPECT_THROW(model.getVideoParameters(), std::runtime_error);
    }
}

TEST_F(SqliteMetadata, MissingFileAndUnwritablePathFail) {
    LdDecodeMetaData model;
    const auto missing = (dir / "none.db").string();
    EXPECT_FALSE(model.read(missing));
    EXPECT_EQ(tsr::detail::get_last_error(), "SQLite input file does not exist: " + missing);

    const auto notDb = dir / "text.db";
    std::ofstream(notDb) << "not a database at all, just some text that is long enough to have a header\n";
    // SQLite does not look at a file's contents when opening it, so the failure first appears when
    // the schema is created.
    EXPECT_FALSE(fullModel(1).write(notDb.string()));
    EXPECT_EQ(tsr::detail::get_last_error(), "Failed to create SQLite schema");

    // Here the open itself fails, since SQLite creates a missing file but not a missing folder.
    EXPECT_FALSE(fullModel(1).write((dir / "no-dir" / "x.db").string()));
    EXPECT_EQ(tsr::detail::get_last_error(), "Writing SQLite file failed: Failed to open database: unable to open "
                                             "database file");
}

}  // namespace
