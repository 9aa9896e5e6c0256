/*
 * Exercises SourceField::loadFields, which turns a frame number, a frame count and the look-behind
 * and look-ahead counts into a flat vector with two fields per frame, plus the start and end index
 * of the requested frames in it. The fixture holds a temporary capture file, its reader, the
 * reused output vector and the warnings gathered through the log callback. A test opens the file,
 * builds metadata in memory and loads; expected samples are generated from the field number, so a
 * comparison shows which stored field was read. Frames that cannot be supplied are expected as
 * black samples carrying frame 1's records.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "decoders/source_field.h"
#include "reader/tbc_source.h"
#include "tbc_fixture.h"
#include "test_support.h"

namespace {

using tsr::decoders::SourceField;
using tsr::metadata::Field;
using tsr::metadata::LdDecodeMetaData;
using tsr::metadata::VideoSystem;
using tsr::test::tbcLines;

constexpr int32_t kWidth = 16;
constexpr int32_t kHeight = 6;
constexpr int32_t kFieldLength = kWidth * kHeight;
constexpr uint16_t kBlack = 4321;

// Expected samples of the stored field with this number, counted from 1 like seqNo.
std::vector<uint16_t> field(int32_t number) { return tbcLines(number, 1, kHeight, kWidth); }
std::vector<uint16_t> black() { return std::vector<uint16_t>(kFieldLength, kBlack); }

// Metadata of len(firstFlags) fields of the test geometry; field n's isFirstField is firstFlags[n-1].
LdDecodeMetaData makeMetadata(const std::vector<bool>& firstFlags, VideoSystem system = VideoSystem::NTSC,
                              bool locked = false) {
    tsr::metadata::VideoParameters params;
    params.system = system;
    params.isSubcarrierLocked = locked;
    params.fieldWidth = kWidth;
    params.fieldHeight = kHeight;
    params.black16bIre = kBlack;
    LdDecodeMetaData metadata;
    metadata.setVideoParameters(params);
    for (bool first : firstFlags) {
        // The record gets no number here; the tests expect seqNo to count from 1 in the order of
        // appending.
        Field record;
        record.isFirstField = first;
        metadata.appendField(record);
    }
    return metadata;
}

// Field 1 is a first field, field 2 a second field and so on, so frame n consists of fields 2n-1
// and 2n.
std::vector<bool> alternating(int32_t fields) {
    std::vector<bool> flags;
    for (int32_t i = 0; i < fields; ++i) flags.push_back(i % 2 == 0);
    return flags;
}

// What one loaded field should be: its metadata record's field number and its samples.
struct Expected {
    int32_t seqNo;
    std::vector<uint16_t> data;
};

void expectFields(const std::vector<SourceField>& fields, const std::vector<Expected>& expected) {
    // A failed ASSERT leaves only this helper, which keeps the loop from indexing vectors of
    // different sizes; the calling test carries on.
    ASSERT_EQ(fields.size(), expected.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].field.seqNo, expected[i].seqNo) << "element " << i;
        EXPECT_EQ(fields[i].data, expected[i].data) << "element " << i;
    }
}

// The user pointer is the fixture's warnings_ vector, registered in SetUp. Messages of other
// levels are dropped, so the tests can compare the full list of warnings.
void collect(tsr_log_level level, uint32_t, const char* message, void* user) {
    if (level == TSR_LOG_WARN) static_cast<std::vector<std::string>*>(user)->push_back(message);
}

class SourceFieldTest : public ::testing::Test {
protected:
    void SetUp() override { tsr_set_log_callback(collect, &warnings_); }
    // The callback holds a pointer into this fixture, so it has to be removed before warnings_ is
    // destroyed.
    void TearDown() override { tsr_set_log_callback(nullptr, nullptr); }

    // A TBC file of `fields` test fields, opened.
    void openTbc(int32_t fields) {
        tsr::test::writeTbc(path_, kWidth, kHeight, fields);
        ASSERT_TRUE(source_.open(path_.string(), kFieldLength, kWidth));
    }

    // The outputs are fixture members, so a second load in the same test starts from the vector
    // the first one left behind.
    void load(const LdDecodeMetaData& metadata, int32_t frame, int32_t count, int32_t behind, int32_t ahead) {
        SourceField::loadFields(source_, metadata, frame, count, behind, ahead, fields_, start_, end_);
    }

    // The order of declaration matters: path_ is initialised from dir_, and the reader, declared
    // later, is destroyed before the directory.
    tsr::test::TempDir dir_;
    std::filesystem::path path_ = dir_ / "capture.tbc";
    tsr::reader::TbcSource source_;
    std::vector<SourceField> fields_;
    // No valid index is -1, so a load that fails to set start_ or end_ shows up.
    int32_t start_ = -1;
    int32_t end_ = -1;
    std::vector<std::string> warnings_;
};

TEST_F(SourceFieldTest, LoadsRequestedFramesWithTheirNeighbours) {
    openTbc(8);
    // Frames 2 and 3 with one neighbour on each side are frames 1 to 4, thus eight fields. The
    // requested part starts after one look-behind frame, at index 2, and ends before index 2 + 2 *
    // 2 = 6.
    load(makeMetadata(alternating(8)), 2, 2, 1, 1);
    EXPECT_EQ(start_, 2);
    EXPECT_EQ(end_, 6);
    expectFields(fields_, {{1, field(1)}, {2, field(2)}, {3, field(3)}, {4, field(4)},
                           {5, field(5)}, {6, field(6)}, {7, field(7)}, {8, field(8)}});
    EXPECT_TRUE(fields_[2].field.isFirstField);
    EXPECT_FALSE(fields_[3].field.isFirstField);
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(SourceFieldTest, FramesOutsideTheCaptureAreSilentlyBlackWithFrameOnesMetadata) {
    openTbc(6);
    const LdDecodeMetaData metadata = makeMetadata(alternating(6));
    // Two frames before frame 1 do not exist, but their four places are kept, so start_ is still 2
    // * 2 = 4.
    load(metadata, 1, 1, 2, 0);
    EXPECT_EQ(start_, 4);
    EXPECT_EQ(end_, 6);
    expectFields(fields_,
                 {{1, black()}, {2, black()}, {1, black()}, {2, black()}, {1, field(1)}, {2, field(2)}});

    fields_.assign(20, SourceField{});  // a longer vector from an earlier batch is truncated
    // Six fields make three frames, so both look-ahead frames lie past the end.
    load(metadata, 3, 1, 0, 2);
    EXPECT_EQ(start_, 0);
    EXPECT_EQ(end_, 2);
    expectFields(fields_,
                 {{5, field(5)}, {6, field(6)}, {1, black()}, {2, black()}, {1, black()}, {2, black()}});
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(SourceFieldTest, WithoutUsableFrameOneTheBlankFieldsCarryDefaultRecords) {
    openTbc(2);
    load(makeMetadata({}), 1, 1, 0, 0);
    ASSERT_EQ(fields_.size(), 2u);
    Field first;
    // Even without any record to copy, the first field of the pair must be marked as such.
    first.isFirstField = true;
    EXPECT_EQ(fields_[0].field, first);
    EXPECT_EQ(fields_[1].field, Field{});
    EXPECT_EQ(fields_[0].data, black());
    EXPECT_EQ(fields_[1].data, black());
}

TEST_F(SourceFieldTest, InvalidMetadataGivesBlackFramesAndOneWarningPerCall) {
    openTbc(6);
    // Only field 1 is a first field, so frames 2 and 3 find no field numbers.
    const LdDecodeMetaData metadata = makeMetadata({true, false, false, false, false, false});
    // Frames 2 and 3 are both unusable, but only the first of them is reported in one call.
    load(metadata, 1, 3, 0, 0);
    expectFields(fields_,
                 {{1, field(1)}, {2, field(2)}, {1, black()}, {2, black()}, {1, black()}, {2, black()}});
    EXPECT_EQ(warnings_, std::vector<std::string>{
                             "SourceField::loadFields(): Metadata field range invalid for frame 2 (first= -1 "
                             "second= -1 metadata fields= 6 ). Using blank fallback frames."});
    // The limit on warnings applies per call: loading again reports again.
    load(metadata, 3, 1, 0, 0);
    EXPECT_EQ(warnings_.size(), 2u);
}

TEST_F(SourceFieldTest, ASourceShorterThanItsMetadataGivesBlackFramesAndOneWarning) {
    openTbc(5);
    // Frame 3 needs fields 5 and 6 and the file ends at 5. The whole frame turns black, although
    // field 5 could be read, so a frame never mixes real and blank fields here.
    load(makeMetadata(alternating(8)), 1, 4, 0, 0);
    expectFields(fields_, {{1, field(1)}, {2, field(2)}, {3, field(3)}, {4, field(4)},
                           {1, black()}, {2, black()}, {1, black()}, {2, black()}});
    EXPECT_EQ(warnings_, std::vector<std::string>{
                             "SourceField::loadFields(): Source file has fewer fields than metadata for "
                             "frame 3 (first= 5 second= 6 source fields= 5 ). Source file appears damaged "
                             "or truncated; using blank fallback frames."});
}

TEST_F(SourceFieldTest, ReaderErrorsPropagateWithTheReadersText) {
    openTbc(4);
    // Cuts the file to three fields, 2 bytes * 96 samples * 3 = 576 bytes, after it was opened.
    // Frame 2 needs fields 3 and 4, and the failed read must surface as an exception, not as black
    // fields.
    std::filesystem::resize_file(path_, 2 * static_cast<uintmax_t>(kFieldLength) * 3);
    try {
        load(makeMetadata(alternating(4)), 2, 1, 0, 0);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not read field data from input TBC file");
    }
}

// A reader that cannot tell how many fields it has.
class UnsizedSource : public tsr::reader::ISource {
public:
    // A logic_error is not a runtime_error, so a load that asked the source for its parameters
    // would fail the test instead of passing as the expected exception.
    const tsr::metadata::VideoParameters& parameters() const override { throw std::logic_error("unused"); }
    tsr::format::SignalState signalState() const override { return tsr::format::SignalState::STANDARD_RAW; }
    tsr::format::SampleEncoding sampleEncoding() const override {
        return tsr::format::SampleEncoding::CVBS_U16_4FSC;
    }
    tsr::format::HorizontalAlignment horizontalAlignment() const override {
        return tsr::format::HorizontalAlignment::SYNC_START;
    }
    tsr::format::FrameLayout frameLayout() const override { return tsr::format::FrameLayout::FIELD_RASTER; }
    bool isSourceValid() const override { return true; }
    // The negative count means unknown. Compared as a plain number it would be below any field
    // number and make every frame look truncated.
    int32_t getNumberOfAvailableFields() const override { return -1; }
    int32_t getFieldLength() const override { return kFieldLength; }
    std::vector<uint16_t> getVideoField(int32_t number, int32_t, int32_t) override {
        if (number > 2) throw std::runtime_error("no such field");
        return field(number);
    }
};

TEST_F(SourceFieldTest, AnUnsizedSourceIsNeverShort) {
    UnsizedSource unsized;
    const LdDecodeMetaData metadata = makeMetadata(alternating(4));
    SourceField::loadFields(unsized, metadata, 1, 1, 0, 0, fields_, start_, end_);
    expectFields(fields_, {{1, field(1)}, {2, field(2)}});
    // Frame 2 needs field 3, which this source refuses. The exception shows that the read was
    // attempted and the frame not blanked on account of the count.
    EXPECT_THROW(SourceField::loadFields(unsized, metadata, 2, 1, 0, 0, fields_, start_, end_),
                 std::runtime_error);
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(SourceFieldTest, LockedPalFamilySecondFieldsMoveTwoSamplesEarlier) {
    openTbc(2);
    // The shift runs over the whole field and not line by line: two samples drop off the front,
    // each later line gives its first two to the line before, and two black samples keep the
    // length at 96.
    std::vector<uint16_t> shifted = field(2);
    shifted.erase(shifted.begin(), shifted.begin() + 2);
    shifted.insert(shifted.end(), {kBlack, kBlack});
    struct Case {
        VideoSystem system;
        bool locked;
        bool shifts;
    };
    for (const Case c : {Case{VideoSystem::PAL, true, true}, Case{VideoSystem::PAL_M, true, true},
                         Case{VideoSystem::PAL, false, false}, Case{VideoSystem::NTSC, true, false},
                         Case{VideoSystem::SECAM, true, false}}) {
        load(makeMetadata(alternating(2), c.system, c.locked), 1, 1, 0, 0);
        SCOPED_TRACE(static_cast<int>(c.system));
        // Field 1 is expected unshifted in every case; only the second field of a locked PAL or
        // PAL_M frame moves.
        expectFields(fields_, {{1, field(1)}, {2, c.shifts ? shifted : field(2)}});
    }
}

TEST_F(SourceFieldTest, FieldOrderComesFromTheMetadata) {
    openTbc(6);
    // Reversed field order: the even fields are the first fields.
    LdDecodeMetaData reversed = makeMetadata({false, true, false, true, false, true});
    // With this flag off a frame pairs a first field with the field stored before it, so frame 1
    // is fields 2 and 1, in that order in the vector.
    reversed.setIsFirstFieldFirst(false);
    load(reversed, 1, 3, 0, 0);
    expectFields(fields_,
                 {{2, field(2)}, {1, field(1)}, {4, field(4)}, {3, field(3)}, {6, field(6)}, {5, field(5)}});

    // A capture that begins on a second field loses its last frame and pairs fields (2,3), (4,5).
    load(makeMetadata({false, true, false, true, false, true}), 1, 2, 0, 1);
    // Frame 3 would need fields 6 and 7, and there is no field 7. Its blank pair carries the
    // records of frame 1, which here are 2 and 3.
    expectFields(fields_,
                 {{2, field(2)}, {3, field(3)}, {4, field(4)}, {5, field(5)}, {2, black()}, {3, black()}});
}

TEST_F(SourceFieldTest, NegativeCountsAreRejected) {
    openTbc(2);
    const LdDecodeMetaData metadata = makeMetadata(alternating(2));
    // Each call makes one count negative and keeps the others valid, so each check is proved on
    // its own.
    EXPECT_THROW(load(metadata, 1, -1, 0, 0), std::invalid_argument);
    EXPECT_THROW(load(metadata, 1, 1, -1, 0), std::invalid_argument);
    EXPECT_THROW(load(metadata, 1, 1, 0, -1), std::invalid_argument);
}

// A real PAL LaserDisc capture: two frames read as stored, the look-ahead past its end black; a copy
// cut to three fields loses its second frame with the truncation warning.
TEST_F(SourceFieldTest, RealCaptureAndATruncatedCopy) {
    if (!tsr::test::haveCaptures()) GTEST_SKIP() << "no captures at " << tsr::test::capturesDir();
    const auto tbc = tsr::test::capturesDir() / "pal_composite_ld.tbc";
    LdDecodeMetaData metadata;
    ASSERT_TRUE(metadata.read(tbc.string() + ".json")) << tsr_last_error();
    const tsr::metadata::VideoParameters& params = metadata.getVideoParameters();
    const int32_t length = params.fieldWidth * params.fieldHeight;
    tsr::reader::TbcSource capture;
    ASSERT_TRUE(capture.open(tbc.string(), length, params.fieldWidth));

    SourceField::loadFields(capture, metadata, 2, 1, 1, 1, fields_, start_, end_);
    ASSERT_EQ(fields_.size(), 6u);
    const std::vector<uint16_t> blackField(length, static_cast<uint16_t>(params.black16bIre));
    // The first four are the phases of the stored fields; the last two repeat 5 and 6 because the
    // blank frame 3 takes frame 1's records.
    const int32_t phases[] = {5, 6, 7, 4, 5, 6};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(fields_[i].field.fieldPhaseID, phases[i]) << i;
        EXPECT_EQ(fields_[i].data, i < 4 ? capture.getVideoField(i + 1) : blackField) << i;
    }
    EXPECT_TRUE(warnings_.empty());

    std::filesystem::copy_file(tbc, path_);
    // This copy is cut before it is opened, so the reader counts three fields and the load warns
    // instead of throwing.
    std::filesystem::resize_file(path_, 2 * static_cast<uintmax_t>(length) * 3);
    ASSERT_TRUE(source_.open(path_.string(), length, params.fieldWidth));
    load(metadata, 2, 1, 0, 0);
    // Phase 5 is that of frame 1's first field; the real field 3 has phase 7.
    EXPECT_EQ(fields_[0].field.fieldPhaseID, 5);
    EXPECT_EQ(fields_[0].data, blackField);
    EXPECT_EQ(fields_[1].data, blackField);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("source fields= 3 ). Source file appears damaged"), std::string::npos);
}

// A window that overlaps the one before, in either direction or not at all, loads what a fresh
// vector loads; pairs it already holds are moved, not read again, unless marked as changed.
TEST_F(SourceFieldTest, HeldPairsAreMovedIntoTheNextWindow) {
    openTbc(20);
    const LdDecodeMetaData metadata = makeMetadata(alternating(20));
    const LdDecodeMetaData other = makeMetadata(alternating(20));
    // Describes what fields_ holds between calls, so it has to be passed with that same vector
    // each time.
    SourceField::HeldFrames held;
    struct Step {
        int32_t frame;
        const LdDecodeMetaData* metadata;
    };
    // Each window spans four frames, from frame - 2 to frame + 1. The steps move forward by one
    // and by two, back by one, jump to a window without overlap, repeat it, and switch to another
    // metadata object and back.
    for (const Step step : {Step{1, &metadata}, Step{2, &metadata}, Step{3, &metadata}, Step{5, &metadata},
                            Step{4, &metadata}, Step{10, &metadata}, Step{10, &metadata}, Step{9, &other},
                            Step{10, &metadata}}) {
        SCOPED_TRACE(step.frame);
        SourceField::loadFields(source_, *step.metadata, step.frame, 1, 2, 1, fields_, start_, end_, &held);
        std::vector<SourceField> fresh;
        int32_t freshStart = -1;
        int32_t freshEnd = -1;
        // Without a HeldFrames argument nothing is carried over, which makes this load the
        // reference.
        SourceField::loadFields(source_, *step.metadata, step.frame, 1, 2, 1, fresh, freshStart, freshEnd);
        ASSERT_EQ(fields_.size(), fresh.size());
        for (size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(fields_[i].field.seqNo, fresh[i].field.seqNo) << "element " << i;
            EXPECT_EQ(fields_[i].data, fresh[i].data) << "element " << i;
        }
    }

    // Frame 10's pair is held: changed behind the record's back it stays changed in frame 11's
    // window, marked as changed it is read again.
    fields_[static_cast<size_t>(start_)].data[0] = 1;
    // The window moves from frames 8 to 11 to frames 9 to 12, so frame 10's pair goes from index 4
    // to index 2. Its first field is number 19.
    SourceField::loadFields(source_, metadata, 11, 1, 2, 1, fields_, start_, end_, &held);
    EXPECT_EQ(fields_[2].data[0], 1);
    // Code that alters samples in place has to report it like this, or the altered samples are
    // reused by the next overlapping window.
    held.markChanged(2);
    SourceField::loadFields(source_, metadata, 11, 1, 2, 1, fields_, start_, end_, &held);
    EXPECT_EQ(fields_[2].data, field(19));
    EXPECT_TRUE(warnings_.empty());
}

}  // namespace
