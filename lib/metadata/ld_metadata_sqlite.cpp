/*
 * Moves a capture's metadata between the in-memory model and a SQLite sidecar. Loading reads the
 * one capture row first, because its capture_id selects the rows of the other tables. Field rows
 * then build the field list, and side-table rows are joined to it by using field_id as an index,
 * so the fields must be complete before the joins start. Saving runs the other way inside one
 * transaction: capture row, field row, then the rows that refer to that field. SQL text, bind
 * order and column positions are matched by hand throughout, so a column change has to be made in
 * each of them together.
 */
#include "metadata/ld_metadata_sqlite.h"

#include <filesystem>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error_state.h"
#include "base/log.h"
#include "metadata/sidecar_text.h"

namespace tsr::metadata {
namespace {

// One transaction, so that a failure leaves no half-made schema and the file is synced once.
constexpr const char* SCHEMA = R"sql(
BEGIN;
PRAGMA user_version = 1;
CREATE TABLE IF NOT EXISTS capture (
    capture_id INTEGER PRIMARY KEY,
    system TEXT NOT NULL CHECK (system IN ('NTSC', 'PAL', 'PAL_M')),
    decoder TEXT NOT NULL CHECK (decoder IN ('ld-decode', 'vhs-decode')),
    git_branch TEXT,
    git_commit TEXT,
    video_sample_rate REAL,
    active_video_start INTEGER,
    active_video_end INTEGER,
    field_width INTEGER,
    field_height INTEGER,
    number_of_sequential_fields INTEGER,
    colour_burst_start INTEGER,
    colour_burst_end INTEGER,
    is_mapped INTEGER CHECK (is_mapped IN (0, 1)),
    is_subcarrier_locked INTEGER CHECK (is_subcarrier_locked IN (0, 1)),
    is_widescreen INTEGER CHECK (is_widescreen IN (0, 1)),
    white_16b_ire INTEGER,
    black_16b_ire INTEGER,
    blanking_16b_ire INTEGER,
    capture_notes TEXT
);
CREATE TABLE IF NOT EXISTS pcm_audio_parameters (
    capture_id INTEGER PRIMARY KEY REFERENCES capture(capture_id) ON DELETE CASCADE,
    bits INTEGER,
    is_signed INTEGER CHECK (is_signed IN (0, 1)),
    is_little_endian INTEGER CHECK (is_little_endian IN (0, 1)),
    sample_rate REAL
);
CREATE TABLE IF NOT EXISTS field_record (
    capture_id INTEGER NOT NULL REFERENCES capture(capture_id),
    field_id INTEGER NOT NULL,
    audio_samples INTEGER,
    decode_faults INTEGER,
    disk_loc REAL,
    efm_t_values INTEGER,
    field_phase_id INTEGER,
    file_loc INTEGER,
    is_first_field INTEGER CHECK (is_first_field IN (0, 1)),
    median_burst_ire REAL,
    pad INTEGER CHECK (pad IN (0, 1)),
    sync_conf INTEGER,
    ntsc_is_fm_code_data_valid INTEGER CHECK (ntsc_is_fm_code_data_valid IN (0, 1)),
    ntsc_fm_code_data INTEGER,
    ntsc_field_flag INTEGER CHECK (ntsc_field_flag IN (0, 1)),
    ntsc_is_video_id_data_valid INTEGER CHECK (ntsc_is_video_id_data_valid IN (0, 1)),
    ntsc_video_id_data INTEGER,
    ntsc_white_flag INTEGER CHECK (ntsc_white_flag IN (0, 1)),
    PRIMARY KEY (capture_id, field_id)
);
CREATE TABLE IF NOT EXISTS vits_metrics (
    capture_id INTEGER NOT NULL,
    field_id INTEGER NOT NULL,
    w_snr REAL,
    b_psnr REAL,
    PRIMARY KEY (capture_id, field_id),
    FOREIGN KEY (capture_id, field_id) REFERENCES field_record(capture_id, field_id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS vbi (
    capture_id INTEGER NOT NULL,
    field_id INTEGER NOT NULL,
    vbi0 INTEGER,
    vbi1 INTEGER,
    vbi2 INTEGER,
    PRIMARY KEY (capture_id, field_id),
    FOREIGN KEY (capture_id, field_id) REFERENCES field_record(capture_id, field_id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS vitc (
    capture_id INTEGER NOT NULL,
    field_id INTEGER NOT NULL,
    vitc0 INTEGER,
    vitc1 INTEGER,
    vitc2 INTEGER,
    vitc3 INTEGER,
    vitc4 INTEGER,
    vitc5 INTEGER,
    vitc6 INTEGER,
    vitc7 INTEGER,
    PRIMARY KEY (capture_id, field_id),
    FOREIGN KEY (capture_id, field_id) REFERENCES field_record(capture_id, field_id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS closed_caption (
    capture_id INTEGER NOT NULL,
    field_id INTEGER NOT NULL,
    data0 INTEGER,
    data1 INTEGER,
    PRIMARY KEY (capture_id, field_id),
    FOREIGN KEY (capture_id, field_id) REFERENCES field_record(capture_id, field_id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS drop_outs (
    capture_id INTEGER NOT NULL,
    field_id INTEGER NOT NULL,
    startx INTEGER NOT NULL,
    endx INTEGER NOT NULL,
    field_line INTEGER NOT NULL,
    FOREIGN KEY (capture_id, field_id) REFERENCES field_record(capture_id, field_id) ON DELETE CASCADE
);
COMMIT;
)sql";

// Select list of the field query. The enum below numbers these names from 0, so adding, removing
// or moving a name here needs the same edit there. The capture_id is left out because it only
// appears in the WHERE clause.
constexpr const char* FIELD_COLUMNS =
    "field_id, audio_samples, decode_faults, disk_loc, efm_t_values, field_phase_id, file_loc, is_first_field, "
    "median_burst_ire, pad, sync_conf, ntsc_is_fm_code_data_valid, ntsc_fm_code_data, ntsc_field_flag, "
    "ntsc_is_video_id_data_valid, ntsc_video_id_data, ntsc_white_flag";

// Column positions of the field query, in FIELD_COLUMNS order.
enum FieldColumn {
    // The implicit numbering is what links a name to its result column: FIELD_ID is 0,
    // IS_FIRST_FIELD is 7 and NTSC_WHITE_FLAG is 16.
    FIELD_ID, AUDIO_SAMPLES, DECODE_FAULTS, DISK_LOC, EFM_T_VALUES, FIELD_PHASE_ID, FILE_LOC, IS_FIRST_FIELD,
    MEDIAN_BURST_IRE, PAD, SYNC_CONF, NTSC_IS_FM_CODE_DATA_VALID, NTSC_FM_CODE_DATA, NTSC_FIELD_FLAG,
    NTSC_IS_VIDEO_ID_DATA_VALID, NTSC_VIDEO_ID_DATA, NTSC_WHITE_FLAG,
};

// Key and run columns must hold values: a NULL there would otherwise read as field 0 or sample 0.
const SqliteValue& required(const SqliteValue& value, const char* what) {
    // Hands back its own argument so that the check can sit inside a conversion chain. If the
    // argument is a temporary, the reference is good only until the end of that full expression.
    if (value.isNull()) throw SqliteReader::Error(std::string(what) + " holds NULL");
    return value;
}

// Stricter than a test for non-zero: a stored 2 counts as false, as does 0.
bool isOne(const SqliteValue& value) { return value.toLongLong() == 1; }

// Builds a field from the current row without stepping the query. A NULL becomes the fallback
// given for its column: -1 for the counts, positions and phase, but 0 for the sync confidence and
// the burst level. The sequence number is not set here, since it follows from the row's place in
// the list.
Field fieldFromRow(const SqliteQuery& row) {
    Field field;
    field.audioSamples = row.value(AUDIO_SAMPLES).toIntOr(-1);
    field.decodeFaults = row.value(DECODE_FAULTS).toIntOr(-1);
    field.diskLoc = row.value(DISK_LOC).toDoubleOr(-1.0);
    field.efmTValues = row.value(EFM_T_VALUES).toIntOr(-1);
    field.fieldPhaseID = row.value(FIELD_PHASE_ID).toIntOr(-1);
    field.fileLoc = row.value(FILE_LOC).toLongLongOr(-1);
    field.isFirstField = row.value(IS_FIRST_FIELD).toBoolOr(false);
    field.medianBurstIRE = row.value(MEDIAN_BURST_IRE).toDoubleOr(0.0);
    field.pad = row.value(PAD).toBoolOr(false);
    field.syncConf = row.value(SYNC_CONF).toIntOr(0);
    Ntsc& ntsc = field.ntsc;
    ntsc.isFmCodeDataValid = isOne(row.value(NTSC_IS_FM_CODE_DATA_VALID));
    ntsc.fmCodeData = row.value(NTSC_FM_CODE_DATA).toInt();
    ntsc.fieldFlag = isOne(row.value(NTSC_FIELD_FLAG));
    ntsc.isVideoIdDataValid = isOne(row.value(NTSC_IS_VIDEO_ID_DATA_VALID));
    ntsc.videoIdData = row.value(NTSC_VIDEO_ID_DATA).toInt();
    ntsc.whiteFlag = isOne(row.value(NTSC_WHITE_FLAG));
    // There is no column for this flag, so it is derived from the two validity flags. A row with
    // only valid video ID data gives true; a row where just the white flag is 1 gives false.
    ntsc.inUse = ntsc.isFmCodeDataValid || ntsc.isVideoIdDataValid;
    return field;
}

// Field rows must number the fields 0..N-1 in order: field n of the model is position n - 1, and
// the TBC file holds the fields in that order, so a gap would attach metadata to the wrong field.
void readFieldRows(SqliteReader& reader, int64_t captureId, std::vector<Field>& fields) {
    // Expects an empty list on entry, because the list's size doubles as the next expected
    // field_id.
    SqliteQuery rows(reader.handle());
    reader.readFields(captureId, rows);
    while (rows.next()) {
        const int64_t id = required(rows.value(FIELD_ID), "field_record.field_id").toLongLong();
        // With rows 0, 1, 3 the third row arrives while the size is 2, so 3 is refused. A table
        // numbered from 1 is refused at its first row.
        if (id != static_cast<int64_t>(fields.size()))
            throw SqliteReader::Error("field_record has field_id " + std::to_string(id) + " where " +
                                      std::to_string(fields.size()) + " was expected");
        // The reference is used only until the next row, as growing the vector may move its
        // elements.
        Field& field = fields.emplace_back(fieldFromRow(rows));
        // The model counts fields from 1 and the table from 0, so field_id 0 gets sequence number
        // 1.
        field.seqNo = static_cast<int32_t>(id + 1);
    }
    // The loop ends in the same way on the last row and on a read error. Without this test, a read
    // that broke off half way would pass for a shorter capture.
    if (rows.failed()) throw SqliteReader::Error("Failed to read field records: " + rows.lastError());
}

// One pass over a side-table query, handing each row to the field its field_id names; rows of
// fields that do not exist are ignored.
template <typename Apply>
void joinSideTable(bool present, SqliteQuery& rows, const char* table, std::vector<Field>& fields, Apply apply) {
    // A false here means the table is absent and the query was never run, so it must not be
    // stepped. The fields then keep the values they already have.
    if (!present) return;
    // Built once before the loop, because the label is needed for each row's NULL check.
    const std::string what = std::string(table) + ".field_id";
    while (rows.next()) {
        const int64_t id = required(rows.value(0), what.c_str()).toLongLong();
        // Both bounds are tested before the cast, since -1 would turn into a huge index. With
        // three fields, ids 0 to 2 are applied and 3 is skipped. A NULL id is not skipped: it has
        // already thrown on the line above.
        if (id >= 0 && id < static_cast<int64_t>(fields.size())) apply(fields[static_cast<size_t>(id)], rows);
    }
    if (rows.failed()) throw SqliteReader::Error(std::string("Failed to read ") + table + ": " + rows.lastError());
}

// Attaches the side-table rows with one query per table instead of one per field. The same query
// object serves all five in turn, which works because each join reads its rows to the end before
// the next read prepares new SQL. The field list must not change size meanwhile.
void readSideTables(SqliteReader& reader, int64_t captureId, std::vector<Field>& fields) {
    SqliteQuery rows(reader.handle());
    // The read call is evaluated as an argument, so the query has already been run when the join's
    // body starts. The rows are passed by reference, which makes the order of evaluation among the
    // arguments irrelevant.
    joinSideTable(reader.readAllFieldVitsMetrics(captureId, rows), rows, "vits_metrics", fields,
                  [](Field& field, const SqliteQuery& row) {
                      // Column 0 holds the field_id the join has already used, so the data starts
                      // at column 1.
                      field.vitsMetrics.wSNR = row.value(1).toDoubleOr(0.0);
                      field.vitsMetrics.bPSNR = row.value(2).toDoubleOr(0.0);
                      // Set because a row exists, whatever it holds: a row of NULL metrics still
                      // marks them as present, with both at 0.0.
                      field.vitsMetrics.inUse = true;
                  });
    joinSideTable(reader.readAllFieldVbi(captureId, rows), rows, "vbi", fields,
                  [](Field& field, const SqliteQuery& row) {
                      // The array's size sets how many columns are read, so it has to agree with
                      // the SELECT in readAllFieldVbi. Element 0 comes from column 1 and element 2
                      // from column 3.
                      for (size_t i = 0; i < field.vbi.vbiData.size(); ++i)
                          field.vbi.vbiData[i] = row.value(static_cast<int>(i) + 1).toInt();
                      field.vbi.inUse = true;
                  });
    joinSideTable(reader.readAllFieldVitc(captureId, rows), rows, "vitc", fields,
                  [](Field& field, const SqliteQuery& row) {
                      // Same offset as for the VBI words: element 7 comes from column 8, the last
                      // one that readAllFieldVitc selects.
                      for (size_t i = 0; i < field.vitc.vitcData.size(); ++i)
                          field.vitc.vitcData[i] = row.value(static_cast<int>(i) + 1).toInt();
                      field.vitc.inUse = true;
                  });
    joinSideTable(reader.readAllFieldClosedCaptions(captureId, rows), rows, "closed_caption", fields,
                  [](Field& field, const SqliteQuery& row) {
                      // A NULL byte turns into -1, which keeps it distinct from a stored 0.
                      field.cc.data0 = row.value(1).toIntOr(-1);
                      field.cc.data1 = row.value(2).toIntOr(-1);
                      field.cc.inUse = true;
                  });
    joinSideTable(reader.readAllFieldDropouts(captureId, rows), rows, "drop_outs", fields,
                  [](Field& field, const SqliteQuery& row) {
                      // A field may have many of these rows, so they are appended and not
                      // assigned. They arrive sorted by startx within a field, and the list keeps
                      // that order. A NULL in any of the three aborts the whole load, because a
                      // run without its position has no meaning.
                      field.dropOuts.append(required(row.value(1), "drop_outs.startx").toInt(),
                                            required(row.value(2), "drop_outs.endx").toInt(),
                                            required(row.value(3), "drop_outs.field_line").toInt());
                  });
}

// Text bound as NULL when empty.
struct OrNull {
    // Only a view, so the string it was made from has to outlive the bind call.
    std::string_view text;
};

// The wrapper type selects this overload. Plain text views go to the general template instead and
// are bound as given, even when empty.
bool bindOne(SqliteQuery& q, OrNull value) { return q.addBindValueOrNull(value.text); }
// SQLite has no boolean storage type, so flags are stored as 0 or 1, which is also what the CHECK
// constraints of the schema accept.
bool bindOne(SqliteQuery& q, bool value) { return q.addBindValue(int32_t{value}); }
// Takes the types without an overload of their own. For a bool or an OrNull the plain functions
// above win, because a non-template is preferred when both match equally well.
template <typename T>
bool bindOne(SqliteQuery& q, const T& value) {
    return q.addBindValue(value);
}

// Binds the values to the next parameters in order; after a failed bind exec() refuses to run.
template <typename... Values>
bool bindAll(SqliteQuery& q, const Values&... values) {
    // The fold runs from left to right and stops at the first failure, leaving later parameters
    // unbound. Argument order must therefore be the order of the question marks in the SQL.
    return (bindOne(q, values) && ...);
}

}  // namespace

// ---- SqliteReader ----

SqliteReader::SqliteReader(const std::string& path) : db_(path, SqliteConnection::Mode::ReadOnly) {
    // Turning the open error into an exception means that a reader which exists has an open
    // connection, so the methods below do not test for it.
    if (!db_.isOpen()) throw Error("Failed to open database: " + db_.errorMessage());
}

// Finds out which optional columns the capture table has, then builds a SELECT naming only those.
// Unlike the other reads, it reports SQL errors by logging and returning false instead of
// throwing. The row is written only after a result row has arrived, so on false it is unchanged.
bool SqliteReader::readCaptureMetadata(SqliteCaptureRow& row) {
    bool hasBlanking = false, hasFirstLine = false, hasLastLine = false;
    SqliteQuery columns(db_.handle());
    if (columns.prepare("PRAGMA table_info(capture)") && columns.exec()) {
        while (columns.next()) {
            const std::string name = columns.value("name").toString();
            // The |= keeps a match found earlier while the remaining column names go by.
            hasBlanking |= name == "blanking_16b_ire";
            hasFirstLine |= name == "first_active_frame_line";
            hasLastLine |= name == "last_active_frame_line";
        }
    }

    std::string sql =
        "SELECT capture_id, system, decoder, git_branch, git_commit, video_sample_rate, active_video_start, "
        "active_video_end, field_width, field_height, number_of_sequential_fields, colour_burst_start, "
        "colour_burst_end, is_mapped, is_subcarrier_locked, is_widescreen, white_16b_ire, black_16b_ire";
    // Naming a column that the table lacks would make the whole statement fail to prepare, so
    // optional names are added only when seen above. Their position does not matter, as the values
    // are fetched by name.
    if (hasBlanking) sql += ", blanking_16b_ire";
    if (hasFirstLine) sql += ", first_active_frame_line";
    if (hasLastLine) sql += ", last_active_frame_line";
    // Only one capture is loaded; further rows in the table are not looked at.
    sql += ", capture_notes FROM capture LIMIT 1";

    SqliteQuery query(db_.handle());
    if (!query.prepare(sql) || !query.exec()) {
        log::fail() << "Failed to execute capture metadata query:" << query.lastError();
        return false;
    }
    if (!query.next()) {
        // No row can mean a read error or an empty table, and the two get different messages
        // because the caller passes the reason on.
        if (query.failed())
            log::fail() << "Failed to execute capture metadata query:" << query.lastError();
        else
            log::fail() << "No capture metadata found in database - capture table may be empty";
        return false;
    }

    // Shorthands that fix the defaults: -1 marks an unknown number and false an unknown flag.
    const auto integer = [&](const char* column) { return SqliteValue::toIntOrDefault(query, column, -1); };
    const auto flag = [&](const char* column) { return SqliteValue::toBoolOrDefault(query, column, false); };
    row.captureId = SqliteValue::toLongLongOrDefault(query, "capture_id", -1);
    // Kept as text here. The caller parses it, so an unknown name can be rejected before the model
    // is filled.
    row.system = query.value("system").toString();
    row.decoder = query.value("decoder").toString();
    VideoParameters& video = row.video;
    video.gitBranch = query.value("git_branch").toString();
    video.gitCommit = query.value("git_commit").toString();
    video.sampleRate = SqliteValue::toDoubleOrDefault(query, "video_sample_rate", -1.0);
    video.activeVideoStart = integer("active_video_start");
    video.activeVideoEnd = integer("active_video_end");
    video.fieldWidth = integer("field_width");
    video.fieldHeight = integer("field_height");
    video.numberOfSequentialFields = integer("number_of_sequential_fields");
    video.colourBurstStart = integer("colour_burst_start");
    video.colourBurstEnd = integer("colour_burst_end");
    video.isMapped = flag("is_mapped");
    video.isSubcarrierLocked = flag("is_subcarrier_locked");
    video.isWidescreen = flag("is_widescreen");
    video.white16bIre = integer("white_16b_ire");
    video.black16bIre = integer("black_16b_ire");
    // The choice depends on whether the column exists, not on its value. With black at 16384 and
    // no blanking column, blanking becomes 16384 as well; if black is unknown, blanking is -1 too.
    if (hasBlanking) {
        video.blanking16bIre = integer("blanking_16b_ire");
    } else {
        log::warn() << "blanking_16b_ire field not found in metadata - using black_16b_ire value";
        video.blanking16bIre = video.black16bIre;
    }
    // The tape format has no column of its own: it travels in capture_notes, and bindCapture
    // writes it back to the same place.
    video.tapeFormat = query.value("capture_notes").toString();
    // Looked up even if the column was not selected, so this relies on the -1 default for a name
    // the result does not have.
    video.firstActiveFrameLine = integer("first_active_frame_line");
    // Stored exclusive; the model's last line is inclusive.
    const int32_t lastExclusive = integer("last_active_frame_line");
    // A stored 525 becomes 524. A stored 0 would be an empty range and becomes -1, the same as an
    // unknown value.
    video.lastActiveFrameLine = lastExclusive >= 0 ? lastExclusive - 1 : -1;
    return true;
}

// Returns false both when the table is missing and when it has no row for this capture, since
// either means there are no audio parameters. A query that fails throws instead. Marking the
// result as valid is left to the caller.
bool SqliteReader::readPcmAudioParameters(int64_t captureId, PcmAudioParameters& pcm) {
    if (!hasTable("pcm_audio_parameters")) return false;
    SqliteQuery query(db_.handle());
    if (!query.prepare("SELECT bits, is_signed, is_little_endian, sample_rate FROM pcm_audio_parameters "
                       "WHERE capture_id = ?") ||
        !query.addBindValue(captureId) || !query.exec())
        throw Error("Failed to read PCM audio parameters: " + query.lastError());
    if (!query.next()) {
        // Keeps a failed read from being taken for a capture without audio.
        if (query.failed()) throw Error("Failed to read PCM audio parameters: " + query.lastError());
        return false;
    }
    pcm.bits = query.value(0).toIntOr(-1);
    pcm.isSigned = query.value(1).toBoolOr(false);
    pcm.isLittleEndian = query.value(2).toBoolOr(false);
    pcm.sampleRate = query.value(3).toDoubleOr(-1.0);
    return true;
}

// Prepares, binds and runs the query but fetches nothing; the caller steps through the rows. The
// ORDER BY is essential, because readFieldRows checks each id against its position and would
// reject unordered rows.
void SqliteReader::readFields(int64_t captureId, SqliteQuery& query) {
    const std::string sql =
        std::string("SELECT ") + FIELD_COLUMNS + " FROM field_record WHERE capture_id = ? ORDER BY field_id";
    if (!query.prepare(sql) || !query.addBindValue(captureId) || !query.exec())
        throw Error("Failed to read field records: " + query.lastError());
}

// The schema table also lists indexes, views and triggers, so the type is matched along with the
// name. A view called vbi, for instance, does not count as the table.
bool SqliteReader::hasTable(const char* name) {
    SqliteQuery query(db_.handle());
    if (!query.prepare("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?") ||
        !query.addBindValue(std::string_view("table")) || !query.addBindValue(std::string_view(name)) ||
        !query.exec())
        throw Error("Failed to read the list of tables: " + query.lastError());
    return query.next();
}

// Separates an absent table, which is allowed and gives false, from a query that fails on a table
// that is there, which throws. On false the caller's query has not been touched and holds no rows
// to step through.
bool SqliteReader::readSideTable(const char* table, const char* sql, int64_t captureId, SqliteQuery& query) {
    if (!hasTable(table)) return false;
    if (!query.prepare(sql) || !query.addBindValue(captureId) || !query.exec())
        throw Error(std::string("Failed to read ") + table + ": " + query.lastError());
    return true;
}

// Like the four reads after it, this puts field_id in column 0, where joinSideTable looks for it.
// The columns after it must keep the order that the matching lambda in readSideTables expects.
bool SqliteReader::readAllFieldVitsMetrics(int64_t captureId, SqliteQuery& query) {
    return readSideTable("vits_metrics",
                         "SELECT field_id, w_snr, b_psnr FROM vits_metrics WHERE capture_id = ? ORDER BY field_id",
                         captureId, query);
}

bool SqliteReader::readAllFieldVbi(int64_t captureId, SqliteQuery& query) {
    // Three words per field, selected in array order so that column i + 1 is element i.
    return readSideTable("vbi", "SELECT field_id, vbi0, vbi1, vbi2 FROM vbi WHERE capture_id = ? ORDER BY field_id",
                         captureId, query);
}

bool SqliteReader::readAllFieldVitc(int64_t captureId, SqliteQuery& query) {
    // Eight words after the field_id, which must stay equal to the size of the array they fill.
    return readSideTable("vitc",
                         "SELECT field_id, vitc0, vitc1, vitc2, vitc3, vitc4, vitc5, vitc6, vitc7 FROM vitc "
                         "WHERE capture_id = ? ORDER BY field_id",
                         captureId, query);
}

bool SqliteReader::readAllFieldClosedCaptions(int64_t captureId, SqliteQuery& query) {
    // No row for a field means no caption data; the flag that records its presence is set by the
    // join.
    return readSideTable("closed_caption",
                         "SELECT field_id, data0, data1 FROM closed_caption WHERE capture_id = ? ORDER BY field_id",
                         captureId, query);
}

bool SqliteReader::readAllFieldDropouts(int64_t captureId, SqliteQuery& query) {
    // The second sort key fixes the order of the runs within a field, which is the order they are
    // appended in. Runs that start at the same sample have no defined order between them.
    return readSideTable("drop_outs",
                         "SELECT field_id, startx, endx, field_line FROM drop_outs WHERE capture_id = ? "
                         "ORDER BY field_id, startx",
                         captureId, query);
}

// ---- SqliteWriter ----

SqliteWriter::SqliteWriter(const std::string& path) : db_(path, SqliteConnection::Mode::ReadWriteCreate) {
    if (!db_.isOpen() || !db_.executeScript("PRAGMA foreign_keys = ON;"))
        throw Error("Failed to open database: " + db_.errorMessage());
}

// The script brings its own BEGIN and COMMIT, so this has to be called before beginTransaction:
// SQLite refuses a BEGIN inside an open transaction. Tables that already exist are kept as they
// are.
bool SqliteWriter::createSchema() {
    log::debug() << "SqliteWriter::createSchema(): Starting schema creation";
    if (db_.executeScript(SCHEMA)) return true;
    log::fail() << "Failed to execute schema:" << db_.errorMessage();
    return false;
}

// Callers put all rows of a save between these calls. That makes the save all or nothing, and
// spares SQLite from committing each insert separately.
bool SqliteWriter::beginTransaction() { return db_.executeScript("BEGIN"); }
bool SqliteWriter::commitTransaction() { return db_.executeScript("COMMIT"); }
bool SqliteWriter::rollbackTransaction() { return db_.executeScript("ROLLBACK"); }

// Prepares on first use and afterwards only resets, so thousands of fields share one compiled
// statement. The SQL is ignored once the query is prepared, so a given query member must always be
// passed the same text. A failed prepare is not reported here; run() notices it.
SqliteQuery& SqliteWriter::statement(SqliteQuery& query, const char* sql) {
    if (query.isPrepared())
        query.reset();
    else
        query.prepare(sql);
    return query;
}

// The single place where a write's outcome is judged. It covers a failed prepare and, because
// exec() refuses after one, a failed bind, which is why callers can ignore what bindAll returns.
bool SqliteWriter::run(SqliteQuery& query, const char* failure) {
    if (query.isPrepared() && query.exec()) return true;
    log::debug() << failure << query.lastError();
    return false;
}

// Binds the 19 values shared by the INSERT and the UPDATE, so both statements must list their
// columns in this order. The system is stored by the name in its defaults entry, and the decoder
// is a fixed text that the schema's CHECK accepts. Empty branch, commit and tape format texts
// become NULL.
bool SqliteWriter::bindCapture(SqliteQuery& q, const VideoParameters& video) {
    return bindAll(q, std::string_view(videoSystemDefaults(video.system).name), std::string_view("ld-decode"),
                   OrNull{video.gitBranch}, OrNull{video.gitCommit}, video.sampleRate, video.activeVideoStart,
                   video.activeVideoEnd, video.fieldWidth, video.fieldHeight, video.numberOfSequentialFields,
                   video.colourBurstStart, video.colourBurstEnd, video.isMapped, video.isSubcarrierLocked,
                   video.isWidescreen, video.white16bIre, video.black16bIre, video.blanking16bIre,
                   OrNull{video.tapeFormat});
}

// Adds a new capture row and hands out its id, which the rows written after it need. On failure
// captureId keeps its old value.
bool SqliteWriter::writeCaptureMetadata(const VideoParameters& video, int64_t& captureId) {
    SqliteQuery& q = statement(
        captureInsert_,
        "INSERT INTO capture (system, decoder, git_branch, git_commit, video_sample_rate, active_video_start, "
        "active_video_end, field_width, field_height, number_of_sequential_fields, colour_burst_start, "
        "colour_burst_end, is_mapped, is_subcarrier_locked, is_widescreen, white_16b_ire, black_16b_ire, "
        "blanking_16b_ire, capture_notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bindCapture(q, video);
    if (!run(q, "Failed to insert capture metadata:")) return false;
    // The capture_id is an INTEGER PRIMARY KEY, which SQLite makes an alias of the rowid, so the
    // last inserted rowid is the new id.
    captureId = q.lastInsertId();
    return true;
}

// Changes the row in place, so the capture keeps its id. True means that the statement ran; an
// UPDATE that matches no row also succeeds.
bool SqliteWriter::updateCaptureMetadata(int64_t captureId, const VideoParameters& video) {
    SqliteQuery& q = statement(
        captureUpdate_,
        "UPDATE capture SET system = ?, decoder = ?, git_branch = ?, git_commit = ?, video_sample_rate = ?, "
        "active_video_start = ?, active_video_end = ?, field_width = ?, field_height = ?, "
        "number_of_sequential_fields = ?, colour_burst_start = ?, colour_burst_end = ?, is_mapped = ?, "
        "is_subcarrier_locked = ?, is_widescreen = ?, white_16b_ire = ?, black_16b_ire = ?, "
        "blanking_16b_ire = ?, capture_notes = ? WHERE capture_id = ?");
    // The id is the 20th parameter, after the 19 from bindCapture, and is added only if those were
    // all bound, so that it cannot land in an earlier slot.
    if (bindCapture(q, video)) q.addBindValue(captureId);
    return run(q, "Failed to update capture metadata:");
}

// The capture_id is this table's primary key, so a second write for a capture replaces the first.
// The capture row has to exist already because of the foreign key.
bool SqliteWriter::writePcmAudioParameters(int64_t captureId, const PcmAudioParameters& pcm) {
    SqliteQuery& q = statement(pcmInsert_,
                               "INSERT OR REPLACE INTO pcm_audio_parameters (capture_id, bits, is_signed, "
                               "is_little_endian, sample_rate) VALUES (?, ?, ?, ?, ?)");
    bindAll(q, captureId, pcm.bits, pcm.isSigned, pcm.isLittleEndian, pcm.sampleRate);
    return run(q, "Failed to insert PCM audio parameters:");
}

// Empties a capture before it is written again. Replacing rows would not be enough: going from 10
// fields to 8 would leave fields 8 and 9 behind, and drop_outs has no unique key, so its old runs
// would remain beside the new ones. The capture row itself stays.
void SqliteWriter::clearCaptureContents(int64_t captureId) {
    // Children first, so that the deletes also hold where foreign keys do not cascade.
    static constexpr const char* deletes[] = {
        "DELETE FROM drop_outs WHERE capture_id = ?",    "DELETE FROM vits_metrics WHERE capture_id = ?",
        "DELETE FROM vbi WHERE capture_id = ?",          "DELETE FROM vitc WHERE capture_id = ?",
        "DELETE FROM closed_caption WHERE capture_id = ?", "DELETE FROM field_record WHERE capture_id = ?",
        "DELETE FROM pcm_audio_parameters WHERE capture_id = ?",
    };
    for (const char* sql : deletes) {
        // A failed delete, such as one for a table this file does not have, is logged and the loop
        // moves on to the next table.
        SqliteQuery q(db_.handle());
        if (q.prepare(sql)) q.addBindValue(captureId);
        run(q, "Failed to clear previous capture contents:");
    }
}

// Writes the main row of a field. It must come before the field's side rows, whose foreign keys
// refer to this pair of capture_id and field_id. The fieldId counts from 0, as readFieldRows
// expects.
bool SqliteWriter::writeField(int64_t captureId, int32_t fieldId, const Field& f) {
    SqliteQuery& q = statement(fieldInsert_,
                               "INSERT OR REPLACE INTO field_record (capture_id, field_id, audio_samples, "
                               "decode_faults, disk_loc, efm_t_values, field_phase_id, file_loc, is_first_field, "
                               "median_burst_ire, pad, sync_conf, ntsc_is_fm_code_data_valid, ntsc_fm_code_data, "
                               "ntsc_field_flag, ntsc_is_video_id_data_valid, ntsc_video_id_data, ntsc_white_flag) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // These 18 values follow the column list above. The NTSC in-use flag is not among them,
    // because reading derives it again from the validity flags.
    bindAll(q, captureId, fieldId, f.audioSamples, f.decodeFaults, f.diskLoc, f.efmTValues, f.fieldPhaseID,
            f.fileLoc, f.isFirstField, f.medianBurstIRE, f.pad, f.syncConf, f.ntsc.isFmCodeDataValid,
            f.ntsc.fmCodeData, f.ntsc.fieldFlag, f.ntsc.isVideoIdDataValid, f.ntsc.videoIdData, f.ntsc.whiteFlag);
    return run(q, "Failed to insert field record:");
}

// Called only for metrics that are in use: the mere presence of a row marks them as present when
// the file is read back.
bool SqliteWriter::writeFieldVitsMetrics(int64_t captureId, int32_t fieldId, const VitsMetrics& vits) {
    SqliteQuery& q = statement(vitsInsert_,
                               "INSERT OR REPLACE INTO vits_metrics (capture_id, field_id, w_snr, b_psnr) "
                               "VALUES (?, ?, ?, ?)");
    bindAll(q, captureId, fieldId, vits.wSNR, vits.bPSNR);
    return run(q, "Failed to insert VITS metrics:");
}

bool SqliteWriter::writeFieldVbi(int64_t captureId, int32_t fieldId, const Vbi& vbi) {
    SqliteQuery& q = statement(vbiInsert_,
                               "INSERT OR REPLACE INTO vbi (capture_id, field_id, vbi0, vbi1, vbi2) "
                               "VALUES (?, ?, ?, ?, ?)");
    // Unpacks the array into separate arguments, so its size decides how many values are bound:
    // two keys and three words for the five question marks. Changing the array's size means
    // changing the SQL as well.
    std::apply([&](auto... words) { bindAll(q, captureId, fieldId, words...); }, vbi.vbiData);
    return run(q, "Failed to insert VBI:");
}

bool SqliteWriter::writeFieldVitc(int64_t captureId, int32_t fieldId, const Vitc& vitc) {
    SqliteQuery& q = statement(vitcInsert_,
                               "INSERT OR REPLACE INTO vitc (capture_id, field_id, vitc0, vitc1, vitc2, vitc3, "
                               "vitc4, vitc5, vitc6, vitc7) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Two keys and eight words fill the ten question marks.
    std::apply([&](auto... words) { bindAll(q, captureId, fieldId, words...); }, vitc.vitcData);
    return run(q, "Failed to insert VITC:");
}

// An unknown byte is stored as the number -1 and not as NULL; both read back as -1.
bool SqliteWriter::writeFieldClosedCaption(int64_t captureId, int32_t fieldId, const ClosedCaption& cc) {
    SqliteQuery& q = statement(ccInsert_,
                               "INSERT OR REPLACE INTO closed_caption (capture_id, field_id, data0, data1) "
                               "VALUES (?, ?, ?, ?)");
    bindAll(q, captureId, fieldId, cc.data0, cc.data1);
    return run(q, "Failed to insert closed caption:");
}

// Writes one row per run and carries on after a failure, so that each bad row is logged. An empty
// list writes nothing and returns true.
bool SqliteWriter::writeFieldDropouts(int64_t captureId, int32_t fieldId, const DropOuts& dropOuts) {
    bool allWritten = true;
    for (size_t i = 0; i < dropOuts.size(); ++i) {
        // Fetched anew on each pass, because this call also resets the statement, which has to
        // happen before new values are bound.
        SqliteQuery& q = statement(dropoutInsert_,
                                   "INSERT OR REPLACE INTO drop_outs (capture_id, field_id, startx, endx, "
                                   "field_line) VALUES (?, ?, ?, ?, ?)");
        bindAll(q, captureId, fieldId, dropOuts.startx(i), dropOuts.endx(i), dropOuts.fieldLine(i));
        allWritten &= run(q, "Failed to insert dropout:");
    }
    return allWritten;
}

// ---- LdDecodeMetaData ----

bool LdDecodeMetaData::readSqliteImpl(const std::string& path) {
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // missing. This test runs before clear(), so a missing file returns with the model's earlier
    // contents still in place.
    if (!std::filesystem::exists(path, ec)) {
        log::fail() << "SQLite input file does not exist:" << path;
        return false;
    }
    // Needed for the load itself too: readFieldRows takes the size of fields_ as the next expected
    // id, so fields left from an earlier load would make row 0 fail.
    clear();
    // Every failure leaves the model cleared, as callers must not use a half-read one.
    const auto failed = [this] {
        clear();
        return false;
    };
    try {
        SqliteReader reader(path);
        SqliteCaptureRow capture;
        if (!reader.readCaptureMetadata(capture)) {
            // The reader's own reason names what is wrong: a missing table or column, a cut file.
            const std::string reason = detail::get_last_error();
            // The reason was copied into a string first, because reporting a new failure may
            // replace the stored last error.
            log::fail() << "Failed to read capture metadata from SQLite file:" << reason;
            return failed();
        }
        VideoSystem system{};
        // Parsed before the model is filled. The name comes from the file, so the message shows it
        // in quoted form.
        if (!parseVideoSystemName(capture.system, system)) {
            log::fail() << "Unknown video system:" << quotedSidecarText(capture.system);
            return failed();
        }

        // The defaults are installed first, then the stored lines (with their warnings) if both are given.
        const LineParameters storedLines{capture.video.firstActiveFrameLine, capture.video.lastActiveFrameLine};
        VideoParameters& video = videoParameters_;
        // Copies the whole struct and then sets what the reader left open: the parsed system and
        // the valid flag.
        video = capture.video;
        video.system = system;
        video.isValid = true;

        PcmAudioParameters pcm;
        // A capture without audio parameters is not an error; the member then stays as clear()
        // left it.
        if (reader.readPcmAudioParameters(capture.captureId, pcm)) {
            pcm.isValid = true;
            pcmAudioParameters_ = pcm;
        }

        // Must run before the side tables are read, because their rows are matched by index and
        // would all be skipped on an empty list.
        readFieldRows(reader, capture.captureId, fields_);
        // A count that disagrees with the rows would size the audio map from the wrong number.
        if (video.numberOfSequentialFields != -1 &&
            video.numberOfSequentialFields != static_cast<int64_t>(fields_.size()))
            throw SqliteReader::Error("number_of_sequential_fields is " +
                                      std::to_string(video.numberOfSequentialFields) + " but field_record has " +
                                      std::to_string(fields_.size()) + " rows");
        readSideTables(reader, capture.captureId, fields_);

        initialiseVideoSystemParameters();
        // Both lines must be known. A first line of 40 with a stored last line of 525 is applied
        // as 40 to 524; if either is -1, the system defaults stay in force.
        if (storedLines.firstActiveFrameLine >= 0 && storedLines.lastActiveFrameLine >= 0) {
            // A separate copy, since storedLines is const and this one can be modified by the
            // call.
            LineParameters lines = storedLines;
            processLineParameters(lines);
        }
    } catch (const SqliteError& e) {
        log::fail() << "Reading SQLite file failed:" << e.what();
        return failed();
    }
    // Left until last, when the field list is complete and its size has been checked against the
    // stored count.
    generatePcmAudioMap();
    return true;
}

// Saves the model, either over the capture already in the file or as a new one. An existing file
// is first opened for reading to learn its capture_id, which decides between UPDATE and INSERT.
// From then on all rows go into one transaction, and each failure inside it ends in a rollback.
bool LdDecodeMetaData::write(const std::string& path) const {
    bool update = false;
    int64_t captureId = -1;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        try {
            // The reader lives only inside this block, so its connection is gone before the writer
            // opens the same file and cannot hold a lock against it.
            SqliteReader reader(path);
            SqliteCaptureRow existing;
            if (reader.readCaptureMetadata(existing)) {
                log::debug() << "Updating existing SQLite file with capture_id:" << existing.captureId;
                update = true;
                // Reusing the id keeps the capture's identity, and it is also the key under which
                // its old rows are cleared.
                captureId = existing.captureId;
            } else {
                log::warn() << "Could not read existing capture metadata, treating as new file";
            }
        } catch (const SqliteError&) {
            log::warn() << "Error reading existing SQLite file, treating as new file";
        }
    }

    try {
        SqliteWriter writer(path);
        // The schema commits on its own, so rolling back later removes the rows but not the new
        // tables. The next save then finds no capture row, takes this path again, and the IF NOT
        // EXISTS clauses let it pass.
        if (!update && !writer.createSchema()) {
            log::fail() << "Failed to create SQLite schema";
            return false;
        }
        if (!writer.beginTransaction()) {
            log::fail() << "Failed to begin transaction";
            return false;
        }
        // The id flows in opposite directions: the update uses the one read above, while the
        // insert fills it in for the writes that follow.
        const bool captureWritten = update ? writer.updateCaptureMetadata(captureId, videoParameters_)
                                           : writer.writeCaptureMetadata(videoParameters_, captureId);
        if (!captureWritten) {
            writer.rollbackTransaction();
            return false;
        }
        // Done inside the transaction, so that a later rollback also brings the deleted rows back.
        if (update) writer.clearCaptureContents(captureId);
        if (pcmAudioParameters_.isValid && !writer.writePcmAudioParameters(captureId, pcmAudioParameters_)) {
            writer.rollbackTransaction();
            return false;
        }
        // The position, not seqNo, names the field: seqNo comes from the sidecar unchecked, and
        // two equal ones would make the second row replace the first.
        size_t failedFields = 0;
        for (size_t i = 0; i < fields_.size(); ++i) {
            const Field& field = fields_[i];
            const auto fieldId = static_cast<int32_t>(i);
            // The &= does not short-circuit, so the remaining rows of a field are still tried
            // after one fails and each failure gets logged.
            bool written = writer.writeField(captureId, fieldId, field);
            if (field.vitsMetrics.inUse) written &= writer.writeFieldVitsMetrics(captureId, fieldId, field.vitsMetrics);
            if (field.vbi.inUse) written &= writer.writeFieldVbi(captureId, fieldId, field.vbi);
            if (field.vitc.inUse) written &= writer.writeFieldVitc(captureId, fieldId, field.vitc);
            if (field.cc.inUse) written &= writer.writeFieldClosedCaption(captureId, fieldId, field.cc);
            written &= writer.writeFieldDropouts(captureId, fieldId, field.dropOuts);
            // Adds one per field, however many of its rows failed.
            failedFields += !written;
        }
        // Every failed row is logged above; committing the rest would store a sidecar that
        // silently lacks data, so the whole write is undone instead.
        if (failedFields > 0) {
            writer.rollbackTransaction();
            log::fail() << "Writing SQLite file failed:" << failedFields << "of" << fields_.size()
                        << "fields could not be written";
            return false;
        }
        if (!writer.commitTransaction()) {
            log::fail() << "Failed to commit transaction";
            // A COMMIT that fails, for example because the database is busy, can leave the
            // transaction open, so it is ended explicitly.
            writer.rollbackTransaction();
            return false;
        }
    } catch (const SqliteError& e) {
        log::fail() << "Writing SQLite file failed:" << e.what();
        return false;
    }
    return true;
}

}  // namespace tsr::metadata
