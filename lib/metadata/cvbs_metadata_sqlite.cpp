/*
 * Loads one row of the cvbs_file table of an SQLite sidecar into a CvbsMetadata.
 * readCvbsMetadata() opens the database, checks its schema version, fetches the row, resolves the
 * four required preset columns and then hands over to readOptionalColumns(). Failures leave
 * through fail(), which records the message and yields an empty optional, so a caller sees a
 * complete result or none.
 */
#include "metadata/cvbs_metadata_sqlite.h"

#include "base/error_state.h"
#include "metadata/sidecar_text.h"
#include "metadata/sqlite_query.h"

namespace tsr::metadata {
namespace {

// Both limits are inclusive. The error text in readCvbsMetadata() spells them out as 7 to 10, so
// it has to change together with them.
constexpr int64_t OLDEST_VERSION = 7;
constexpr int64_t NEWEST_VERSION = 10;

// Column positions of the row query.
enum Column {
    // The order must match the SELECT list in readCvbsMetadata(): PRESET is column 0 and
    // CAPTURE_NOTES column 10.
    PRESET, SAMPLE_ENCODING_PRESET, SIGNAL_STATE_PRESET, SIGNAL_TYPE, DECODER, GIT_BRANCH, GIT_COMMIT,
    NUMBER_OF_SEQUENTIAL_FRAMES, BLACK_LEVEL, HAS_NONSTANDARD_VALUES, CAPTURE_NOTES,
};

// Returning nullopt_t lets a caller write return fail(...) in a function that returns an optional.
std::nullopt_t fail(std::string text) {
    detail::set_last_error(std::move(text));
    return std::nullopt;
}

// The failure value -1 lies below OLDEST_VERSION, so the caller's range check rejects it without a
// separate test.
int64_t userVersion(sqlite3* db) {
    SqliteQuery query(db);
    if (!query.prepare("PRAGMA user_version") || !query.exec() || !query.next()) return -1;
    return query.value(0).toLongLong();
}

// Fills the optional fields from the non-NULL columns; throws SqliteError for values of the wrong kind.
void readOptionalColumns(const SqliteQuery& row, CvbsMetadata& meta) {
    // A NULL column leaves the optional empty, which keeps it distinct from a stored empty string.
    const auto text = [&](int column, std::optional<std::string>& out) {
        if (!row.value(column).isNull()) out = row.value(column).toString();
    };
    // This field is a plain string, so it is read without a NULL test and cannot report absence as
    // the optional ones do.
    meta.decoder = row.value(DECODER).toString();
    text(GIT_BRANCH, meta.gitBranch);
    text(GIT_COMMIT, meta.gitCommit);
    text(CAPTURE_NOTES, meta.captureNotes);
    if (!row.value(NUMBER_OF_SEQUENTIAL_FRAMES).isNull())
        meta.numberOfSequentialFrames = row.value(NUMBER_OF_SEQUENTIAL_FRAMES).toLongLong();
    if (!row.value(BLACK_LEVEL).isNull()) meta.blackLevel = row.value(BLACK_LEVEL).toInt();
    if (!row.value(HAS_NONSTANDARD_VALUES).isNull())
        meta.hasNonstandardValues = row.value(HAS_NONSTANDARD_VALUES).toBool();
}

}  // namespace

std::optional<CvbsMetadata> readCvbsMetadata(const std::string& path) {
    SqliteConnection db(path, SqliteConnection::Mode::ReadOnly);
    if (!db.isOpen()) return fail("CVBS metadata: could not open " + path + ": " + db.errorMessage());

    // A file that is not a database opens, but its version query fails: it counts as -1.
    const int64_t version = userVersion(db.handle());
    if (version < OLDEST_VERSION || version > NEWEST_VERSION)
        return fail("CVBS metadata: user_version = " + std::to_string(version) + " (expected 7 to 10) in " + path);

    SqliteQuery row(db.handle());
    const std::string rowFailure = "CVBS metadata: failed to read cvbs_file row from " + path + ": ";
    // Each step runs only if the one before it succeeded, and a query that yields no row counts as
    // a failure.
    if (!row.prepare("SELECT preset, sample_encoding_preset, signal_state_preset, signal_type,        decoder, "
                     "git_branch, git_commit, number_of_sequential_frames,        black_level, "
                     "has_nonstandard_values, capture_notes FROM cvbs_file LIMIT 1") ||
        !row.exec() || !row.next())
        return fail(rowFailure + row.lastError());

    CvbsMetadata meta;
    try {
        const std::string preset = row.value(PRESET).toString();
        // The lookup result is kept as a pointer, and null means that the name is unknown.
        meta.videoStandard = format::findVideoStandardByName(preset);
        if (!meta.videoStandard) return fail("CVBS metadata: unknown video standard preset " + quotedSidecarText(preset));

        const std::string encodingName = row.value(SAMPLE_ENCODING_PRESET).toString();
        const format::SampleEncodingPreset* encoding = format::findSampleEncodingByName(encodingName);
        if (!encoding) return fail("CVBS metadata: unknown sample encoding preset " + quotedSidecarText(encodingName));
        meta.sampleEncoding = encoding->encoding;

        const std::string stateName = row.value(SIGNAL_STATE_PRESET).toString();
        const format::SignalStatePreset* state = format::findSignalStateByName(stateName);
        if (!state) return fail("CVBS metadata: unknown signal state preset " + quotedSidecarText(stateName));
        meta.signalState = state->state;

        const std::string signalType = row.value(SIGNAL_TYPE).toString();
        // The comparison is exact, so "YC" in capitals is refused.
        if (signalType != "composite" && signalType != "yc")
            return fail("CVBS metadata: unknown signal_type " + quotedSidecarText(signalType));
        meta.isYc = signalType == "yc";

        readOptionalColumns(row, meta);
    } catch (const SqliteError& e) {
        // A column of the wrong kind ends here, and the partly filled meta is dropped.
        return fail(rowFailure + e.what());
    }
    return meta;
}

}  // namespace tsr::metadata
