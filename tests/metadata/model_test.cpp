/*
 * Checks the in-memory metadata model without touching a file: frame and field numbering, bounds
 * handling, per-field updates, the audio map and CLV timecodes. makeModel builds the inputs,
 * except where parameters must stay unset. Where messages matter, a LogCapture is opened after the
 * model is built, so it holds only what the calls under test logged. Field and frame numbers start
 * at 1, and out-of-range requests are judged by both the returned default and the exact log text.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "log_capture.h"
#include "metadata/core.h"
#include "model_fixture.h"

using tsr::metadata::ClvTimecode;
using tsr::metadata::Field;
using tsr::metadata::LdDecodeMetaData;
using tsr::metadata::VideoSystem;
using tsr::test::LogCapture;
using tsr::test::makeModel;

namespace {
const std::string OUT_OF_BOUNDS_1 = "LdDecodeMetaData::getField(): Requested field number 1 out of bounds!";
}

// Ten fields make 10 / 2 = 5 frames when field 1 has the parity the model expects to lead. If it
// does not, its frame is incomplete and one frame is lost, giving 4; telling the model that second
// fields lead brings back 5.
TEST(MetadataModel, CountsFramesFromTheFirstFieldsParity) {
    const std::initializer_list<bool> alternating = {true, false, true, false, true,
                                                     false, true, false, true, false};
    const std::initializer_list<bool> shifted = {false, true, false, true, false,
                                                 true, false, true, false, true};
    EXPECT_EQ(makeModel(VideoSystem::PAL, alternating).getNumberOfFrames(), 5);
    EXPECT_EQ(makeModel(VideoSystem::PAL, shifted).getNumberOfFrames(), 4);
    LdDecodeMetaData reversed = makeModel(VideoSystem::PAL, shifted);
    reversed.setIsFirstFieldFirst(false);
    EXPECT_EQ(reversed.getNumberOfFrames(), 5);
}

// The same reduction on an empty model gives 0 / 2 - 1 = -1. The parity check asks for field 1,
// which does not exist, and that is the source of the one error.
TEST(MetadataModel, WithoutFieldsTheFrameCountIsNegativeAndLogged) {
    LdDecodeMetaData model = makeModel(VideoSystem::NTSC, {});
    LogCapture log;
    EXPECT_EQ(model.getNumberOfFrames(), -1);
    EXPECT_EQ(log.at(TSR_LOG_ERROR), std::vector<std::string>{OUT_OF_BOUNDS_1});
    // With second fields leading, the default field's unset isFirstField is the expected parity,
    // so nothing is subtracted.
    model.setIsFirstFieldFirst(false);
    EXPECT_EQ(model.getNumberOfFrames(), 0);
}

TEST(MetadataModel, FieldNumbersOfFrames) {
    // Frame n is looked up from field 2n - 1: frame 2 starts at field 3. If that field has the
    // wrong parity, the search moves on, so frame 1 of a shifted model is fields 2 and 3. With
    // second fields leading, frame 3 covers fields 5 and 6, and the first field is the later one,
    // 6. The largest frame number gives 2 * 2147483647 - 1 = 4294967293, which no longer fits in
    // 32 bits and must be logged unwrapped.
    const struct {
        std::initializer_list<bool> flags;
        bool isFirstFieldFirst;
        int32_t frame;
        int32_t first, second;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    } cases[] = {
        {{true, false, true, false}, true, 1, 1, 2, {}, {}},
        {{true, false, true, false}, true, 2, 3, 4, {}, {}},
        // A leading second field shifts every frame by one field.
        {{false, true, false, true, false}, true, 1, 2, 3, {}, {}},
        {{false, true, false, true, false, true}, false, 3, 6, 5, {}, {}},
        {{true, false, true, false},
         true,
         3,
         -1,
         -1,
         {"LdDecodeMetaData::getField(): Requested field number 5 out of bounds!",
          "Attempting to get field number failed - no isFirstField in metadata before end of file"},
         {}},
        {{true, false, true},
         true,
         2,
         -1,
         -1,
         {"second field number exceeds the available number of fields"},
         {}},
        {{true, true},
         true,
         1,
         1,
         2,
         {},
         {"LdDecodeMetaData::getFieldNumber(): Both of the determined fields have isFirstField set "
          "- the TBC source video is probably broken..."}},
        {{true, false}, true, 0, -1, -1, {"Invalid frame number, cannot determine fields"}, {}},
        {{true, false}, true, 0x7fffffff, -1, -1,
         {"LdDecodeMetaData::getField(): Requested field number 4294967293 out of bounds!",
          "Attempting to get field number failed - no isFirstField in metadata before end of file"},
         {}},
    };
    for (const auto& c : cases) {
        LdDecodeMetaData model = makeModel(VideoSystem::NTSC, c.flags);
        model.setIsFirstFieldFirst(c.isFirstFieldFirst);
        LogCapture log;
        EXPECT_EQ(model.getFirstFieldNumber(c.frame), c.first) << "frame " << c.frame;
        // Both lists are copied out before getSecondFieldNumber runs, so they hold the messages of
        // the first lookup alone.
        const auto errors = log.at(TSR_LOG_ERROR);
        const auto warnings = log.at(TSR_LOG_WARN);
        EXPECT_EQ(errors, c.errors) << "frame " << c.frame;
        EXPECT_EQ(warnings, c.warnings) << "frame " << c.frame;
        EXPECT_EQ(model.getSecondFieldNumber(c.frame), c.second) << "frame " << c.frame;
    }
}

TEST(MetadataModel, OutOfRangeFieldsGiveDefaultsAndChangeNothing) {
    LdDecodeMetaData model = makeModel(VideoSystem::PAL, {true, false});
    LogCapture log;
    const Field& empty = model.getField(0);
    EXPECT_EQ(log.at(TSR_LOG_ERROR),
              std::vector<std::string>{
                  "LdDecodeMetaData::getField(): Requested field number 0 out of bounds!"});
    EXPECT_EQ(empty.fieldPhaseID, -1);
    EXPECT_EQ(empty.diskLoc, -1.0);
    EXPECT_EQ(empty.fileLoc, -1);
    EXPECT_EQ(empty.decodeFaults, -1);
    EXPECT_EQ(empty.efmTValues, -1);
    EXPECT_EQ(empty.cc.data0, -1);
    EXPECT_EQ(empty.cc.data1, -1);
    // The whole-field comparison also covers the members not listed above.
    EXPECT_EQ(empty, Field());

    // Drops the message about field 0, so that the final list holds one entry for each of the four
    // calls below.
    log.clear();
    const LdDecodeMetaData before = model;
    Field changed;
    // A value unlike the default makes a write to the wrong field, or an appended one, show up in
    // the comparison with the copy.
    changed.syncConf = 7;
    model.updateField(changed, 3);
    model.updateFieldDropOuts(tsr::metadata::DropOuts(4), -1);
    model.clearFieldDropOuts(3);
    EXPECT_TRUE(model.getFieldVbi(3) == tsr::metadata::Vbi());
    EXPECT_EQ(model, before);
    // Each method reports under its own name, and a negative number is printed with its sign.
    EXPECT_EQ(log.at(TSR_LOG_ERROR),
              (std::vector<std::string>{
                  "LdDecodeMetaData::updateField(): Requested field number 3 out of bounds!",
                  "LdDecodeMetaData::updateFieldDropOuts(): Requested field number -1 out of bounds!",
                  "LdDecodeMetaData::clearFieldDropOuts(): Requested field number 3 out of bounds!",
                  "LdDecodeMetaData::getFieldVbi(): Requested field number 3 out of bounds!"}));
}

TEST(MetadataModel, UpdatesReachTheNumberedField) {
    LdDecodeMetaData model = makeModel(VideoSystem::PAL, {true, false});
    tsr::metadata::Vbi vbi;
    vbi.inUse = true;
    vbi.vbiData = {1, 2, 3};
    model.updateFieldVbi(vbi, 2);
    tsr::metadata::DropOuts dropOuts;
    dropOuts.append(5, 9, 20);
    model.updateFieldDropOuts(dropOuts, 1);
    EXPECT_EQ(model.getFieldVbi(2), vbi);
    // The neighbouring field must keep its default, which would fail if the number were taken as a
    // zero-based index.
    EXPECT_EQ(model.getFieldVbi(1), tsr::metadata::Vbi());
    EXPECT_EQ(model.getFieldDropOuts(1), dropOuts);
    model.clearFieldDropOuts(1);
    EXPECT_TRUE(model.getFieldDropOuts(1).empty());
}

TEST(MetadataModel, AppendingRenumbersAndCounts) {
    LdDecodeMetaData model = makeModel(VideoSystem::PAL, {});
    Field field;
    // Both appended copies carry 42, yet the second reads back as 2: appending replaces seqNo with
    // the field's position.
    field.seqNo = 42;
    model.appendField(field);
    model.appendField(field);
    EXPECT_EQ(model.getField(2).seqNo, 2);
    EXPECT_EQ(model.getNumberOfFields(), 2);
    EXPECT_EQ(model.getVideoParameters().numberOfSequentialFields, 2);
    // This sets only the count in the video parameters; the list of fields keeps its own size of
    // 2.
    model.setNumberOfFields(7);
    EXPECT_EQ(model.getVideoParameters().numberOfSequentialFields, 7);
    EXPECT_EQ(model.getNumberOfFields(), 2);
}

TEST(MetadataModel, UninitialisedParametersThrowTheirMessages) {
    LdDecodeMetaData model;
    // Catches std::runtime_error only, so an exception of another type escapes and fails the test
    // too.
    const auto expectThrow = [](const auto& call, const char* message) {
        try {
            call();
            ADD_FAILURE() << "no exception for " << message;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), message);
        }
    };
    const char* video =
        "VideoParameters not initialized - metadata file may not have been read successfully";
    expectThrow([&] { model.getVideoParameters(); }, video);
    expectThrow([&] { model.generatePcmAudioMap(); }, video);
    expectThrow([&] { model.convertFrameNumberToClvTimecode(1); }, video);
    expectThrow([&] { model.getPcmAudioParameters(); },
                "PcmAudioParameters not initialized - metadata file may not have been read "
                "successfully");
    // Storing default-built parameters is enough to stop the getter from throwing and to make
    // isValid true.
    model.setPcmAudioParameters({});
    EXPECT_TRUE(model.getPcmAudioParameters().isValid);
}

TEST(MetadataModel, PcmAudioMapAccumulatesSampleCounts) {
    LdDecodeMetaData model = makeModel(VideoSystem::PAL, {true, false, true});
    const int32_t samples[] = {881, 883, 881};
    for (int32_t n = 1; n <= 3; ++n) {
        // getField gives read access, so the count is changed in a copy and stored back under the
        // same number, before the map is built from it.
        Field field = model.getField(n);
        field.audioSamples = samples[n - 1];
        model.updateField(field, n);
    }
    model.generatePcmAudioMap();
    // Indexed by field number from 0 to 5. Starts are running sums: field 3 begins at 881 + 883 =
    // 1764. Field 4, one past the last, gives 0 for both values, while 0 and 5 give -1.
    const int32_t expectedStart[] = {-1, 0, 881, 1764, 0, -1};
    const int32_t expectedLength[] = {-1, 881, 883, 881, 0, -1};
    for (int32_t n = 0; n <= 5; ++n) {
        EXPECT_EQ(model.getFieldPcmAudioStart(n), expectedStart[n]) << n;
        EXPECT_EQ(model.getFieldPcmAudioLength(n), expectedLength[n]) << n;
    }
}

TEST(MetadataModel, ClvTimecodesConvertBothWays) {
    // A timecode is hours, minutes, seconds and frames. PAL counts 25 frames a second, so
    // 0:59:59.24 is 3599 * 25 + 24 = 89999; NTSC counts 30, so one hour is 108000. The model needs
    // no fields for this, only its system.
    const struct {
        VideoSystem system;
        ClvTimecode timecode;
        int32_t frame;
    } cases[] = {
        {VideoSystem::PAL, {1, 0, 0, 1}, 90001},
        {VideoSystem::PAL, {0, 59, 59, 24}, 89999},
        {VideoSystem::NTSC, {1, 1, 1, 5}, 108000 + 1800 + 30 + 5},
        {VideoSystem::PAL_M, {0, 0, 1, 0}, 30},
        {VideoSystem::SECAM, {0, 2, 0, 29}, 3629},
    };
    for (const auto& c : cases) {
        const LdDecodeMetaData model = makeModel(c.system, {});
        EXPECT_EQ(model.convertClvTimecodeToFrameNumber(c.timecode), c.frame);
        EXPECT_EQ(model.convertFrameNumberToClvTimecode(c.frame), c.timecode);
    }
    const LdDecodeMetaData model = makeModel(VideoSystem::PAL, {});
    // A negative part gives -1, and so does a result beyond int32_t: 100000 hours of PAL would be
    // 9000000000 frames.
    EXPECT_EQ(model.convertClvTimecodeToFrameNumber({1, -1, 0, 0}), -1);
    EXPECT_EQ(model.convertClvTimecodeToFrameNumber({0, 0, 0, -1}), -1);
    EXPECT_EQ(model.convertClvTimecodeToFrameNumber({100000, 0, 0, 0}), -1);
}
