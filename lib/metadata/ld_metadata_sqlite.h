#pragma once
#include <cstdint>
#include <string>

#include "metadata/core.h"
#include "metadata/sqlite_query.h"

// The SQLite form of TBC capture metadata: one capture row, one row per field (field_id is the
// 0-based field position) and side tables for VITS metrics, VBI, VITC, closed captions and
// dropouts. LdDecodeMetaData::readSqliteImpl and LdDecodeMetaData::write are defined with it.
namespace tsr::metadata {

// The capture row as stored. `video` holds the other columns: capture_notes as tapeFormat, the
// optional active frame lines (the last one made inclusive) or -1; system, fSC and isValid are
// left to the caller.
struct SqliteCaptureRow {
    int64_t captureId = -1;
    std::string system;
    std::string decoder;
    VideoParameters video;
};

class SqliteReader {
public:
    class Error : public SqliteError {
    public:
        using SqliteError::SqliteError;
    };

    // Opens read-only; throws Error when the database cannot be opened.
    explicit SqliteReader(const std::string& path);

    // The first capture row; false (with the reason logged as a failure) when there is none.
    bool readCaptureMetadata(SqliteCaptureRow& row);
    // False when the capture has no PCM row; `pcm.isValid` is left to the caller.
    bool readPcmAudioParameters(int64_t captureId, PcmAudioParameters& pcm);

    // Each leaves `query` before the first row of one whole-capture query ordered by field_id,
    // whose column 0 is field_id. The side-table ones return false when an older database lacks
    // the table. Query failures throw Error.
    void readFields(int64_t captureId, SqliteQuery& query);
    bool readAllFieldVitsMetrics(int64_t captureId, SqliteQuery& query);
    bool readAllFieldVbi(int64_t captureId, SqliteQuery& query);
    bool readAllFieldVitc(int64_t captureId, SqliteQuery& query);
    bool readAllFieldClosedCaptions(int64_t captureId, SqliteQuery& query);
    // Ordered by field_id, then startx.
    bool readAllFieldDropouts(int64_t captureId, SqliteQuery& query);

    sqlite3* handle() const { return db_.handle(); }

private:
    bool hasTable(const char* name);
    bool readSideTable(const char* table, const char* sql, int64_t captureId, SqliteQuery& query);

    SqliteConnection db_;
};

class SqliteWriter {
public:
    class Error : public SqliteError {
    public:
        using SqliteError::SqliteError;
    };

    // Opens read-write, creating the file; throws Error when that fails.
    explicit SqliteWriter(const std::string& path);

    bool createSchema();
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();

    // The failing statements log the database's message at DEBUG and return false.
    bool writeCaptureMetadata(const VideoParameters& video, int64_t& captureId);
    bool updateCaptureMetadata(int64_t captureId, const VideoParameters& video);
    bool writePcmAudioParameters(int64_t captureId, const PcmAudioParameters& pcm);
    // Removes a capture's field rows, side-table rows and PCM row before it is written again, so
    // that stale or duplicated rows cannot survive an update.
    void clearCaptureContents(int64_t captureId);
    bool writeField(int64_t captureId, int32_t fieldId, const Field& field);
    bool writeFieldVitsMetrics(int64_t captureId, int32_t fieldId, const VitsMetrics& vitsMetrics);
    bool writeFieldVbi(int64_t captureId, int32_t fieldId, const Vbi& vbi);
    bool writeFieldVitc(int64_t captureId, int32_t fieldId, const Vitc& vitc);
    bool writeFieldClosedCaption(int64_t captureId, int32_t fieldId, const ClosedCaption& cc);
    // One row per run; false when any run failed.
    bool writeFieldDropouts(int64_t captureId, int32_t fieldId, const DropOuts& dropOuts);

private:
    // The statement for `sql`, prepared on first use and reset for every later one.
    SqliteQuery& statement(SqliteQuery& query, const char* sql);
    bool run(SqliteQuery& query, const char* failure);
    bool bindCapture(SqliteQuery& query, const VideoParameters& video);

    SqliteConnection db_;
    SqliteQuery captureInsert_{db_.handle()};
    SqliteQuery captureUpdate_{db_.handle()};
    SqliteQuery pcmInsert_{db_.handle()};
    SqliteQuery fieldInsert_{db_.handle()};
    SqliteQuery vitsInsert_{db_.handle()};
    SqliteQuery vbiInsert_{db_.handle()};
    SqliteQuery vitcInsert_{db_.handle()};
    SqliteQuery ccInsert_{db_.handle()};
    SqliteQuery dropoutInsert_{db_.handle()};
};

}  // namespace tsr::metadata
