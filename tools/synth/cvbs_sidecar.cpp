/*
 * Describes a raw composite capture in a new SQLite file that holds one table with one row. The
 * values come from the capture's options and its standard's timing, and the black level goes
 * through the same encoder as the samples. The old file is removed first, then the schema is run,
 * then the row is inserted. A failure at either database step is logged and returned as false.
 */
#include "synth/cvbs_sidecar.h"

#include <filesystem>

#include "base/log.h"
#include "format/signal_state.h"
#include "metadata/sqlite_query.h"
#include "synth/cvbs_samples.h"
#include "synth/standard_timing.h"

namespace tsr::synth {
namespace {

// The newest layout readers accept; values only ever reach SQL as bound parameters.
constexpr const char* kSchema =
    "PRAGMA user_version = 10;"
    "CREATE TABLE cvbs_file (preset TEXT NOT NULL, sample_encoding_preset TEXT NOT NULL,"
    " signal_state_preset TEXT NOT NULL, signal_type TEXT NOT NULL, decoder TEXT,"
    " git_branch TEXT, git_commit TEXT, number_of_sequential_frames INTEGER, black_level INTEGER,"
    " has_nonstandard_values INTEGER, capture_notes TEXT);";
// Eight placeholders are bound in column order below; the two git columns and
// has_nonstandard_values are fixed here. A new column needs its place in the schema, this list and
// the bind chain.
constexpr const char* kInsert =
    "INSERT INTO cvbs_file (preset, sample_encoding_preset, signal_state_preset, signal_type, decoder,"
    " git_branch, git_commit, number_of_sequential_frames, black_level, has_nonstandard_values, capture_notes)"
    " VALUES (?, ?, ?, ?, ?, NULL, NULL, ?, ?, 0, ?)";

}  // namespace

bool writeCvbsSidecar(const Capture& capture, const std::string& path) {
    const Options& options = capture.options;
    const StandardTiming& timing = timingFor(options.standard);
    // The capture must have a CVBS encoding, since the optional is dereferenced unchecked.
    const format::SampleEncoding encoding = *options.cvbsEncoding;
    // NTSC and PAL-M rows hold whole subcarrier cycles; PAL rows are line-locked, not burst-locked.
    const format::SignalState state = options.standard == Standard::Pal
                                          ? format::SignalState::STANDARD_TBC_UNLOCKED
                                          : format::SignalState::STANDARD_TBC_LOCKED;
    const uint16_t black = static_cast<uint16_t>(timing.levels().black);
    // Encoding black as a one-sample composite gives the number as it appears in the file. In
    // CVBS_S16_4FSC, for example, a black equal to blanking is recorded as 0.
    const int16_t storedBlack =
        encodeComposite(encoding, std::span(&black, 1), timing.preset->levels10b.blanking).front();

    std::error_code ignored;
    // CREATE TABLE would fail on a database that already has cvbs_file. A removal error is ignored
    // here and left for the steps below to run into.
    std::filesystem::remove(path, ignored);
    metadata::SqliteConnection db(path, metadata::SqliteConnection::Mode::ReadWriteCreate);
    if (!db.isOpen() || !db.executeScript(kSchema)) {
        log::fail() << "tessaro-synth: could not create" << path + ":" << db.errorMessage();
        return false;
    }
    metadata::SqliteQuery insert(db.handle());
    // The chain stops at the first step that fails, so lastError is read right after that step.
    // The order of the binds is what ties each value to its column; the pattern name ends up in
    // capture_notes.
    const bool ok = insert.prepare(kInsert) && insert.addBindValue(std::string_view(timing.preset->name)) &&
                    insert.addBindValue(std::string_view(format::getSampleEncoding(encoding).name)) &&
                    insert.addBindValue(std::string_view(format::getSignalState(state).name)) &&
                    insert.addBindValue(std::string_view(options.yc ? "yc" : "composite")) &&
                    insert.addBindValue(std::string_view("tessaro-synth")) &&
                    insert.addBindValue(int64_t{options.frames}) && insert.addBindValue(int32_t{storedBlack}) &&
                    insert.addBindValue(std::string_view(patternName(options.pattern))) && insert.exec();
    if (!ok) {
        log::fail() << "tessaro-synth: could not write" << path + ":" << insert.lastError();
        return false;
    }
    return true;
}

}  // namespace tsr::synth
