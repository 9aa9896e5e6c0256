/*
 * Writes small PAL sample files into a scratch folder, opens them with CvbsCompositeSource under a
 * declaration, and checks the fields, parameters and errors that come back. The file carries no
 * description of itself, so standard, layout, encoding, plane and alignment come from the
 * declaration or are measured from the samples. Most tests follow one path: build samples, write
 * them, adjust palDeclaration, open, read. Fields and lines are numbered from 1, and line ranges
 * include both ends. Open failures return false and leave their text in the library's error state,
 * while bad reads throw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/error_state.h"
#include "format/sample_encoding.h"
#include "format/video_standards.h"
#include "reader/cvbs_composite_source.h"
#include "test_support.h"
#include "video_fixtures.h"

namespace {

using tsr::format::FrameLayout;
using tsr::format::HorizontalAlignment;
using tsr::format::SampleEncoding;
using tsr::format::SignalState;
using tsr::reader::CvbsCompositeSource;

// A raster field is 313 rows of 1135 samples, 355255 in all. A native frame has 709379 samples,
// which is 625 rows and 4 samples more, and so 1131 fewer than two raster fields.
constexpr int32_t kWidth = 1135;
constexpr int32_t kHeight = 313;
constexpr int32_t kField = kWidth * kHeight;
constexpr int32_t kFrame = 709379;
// This is 16384 in 16 bits. The sync tip in frameNativeRows, 4 * 64 = 256, is on the same scale.
constexpr uint16_t kBlanking = 256 * 64;

// Handed out by reference because palDeclaration stores its address; the preset must outlive every
// declaration that points to it.
const tsr::format::VideoStandardPreset& pal() {
    return tsr::format::getVideoStandard(tsr::format::VideoStandard::PAL);
}

CvbsCompositeSource::Declaration palDeclaration(FrameLayout layout = FrameLayout::FIELD_RASTER) {
    CvbsCompositeSource::Declaration d;
    d.preset = &pal();
    d.layout = layout;
    return d;
}

// Every stored row holds the falling sync edge at `edge`: blanking, then 80 samples of sync tip.
std::vector<uint16_t> frameNativeRows(int32_t frames, int32_t edge) {
    std::vector<uint16_t> samples(static_cast<size_t>(frames) * kFrame, kBlanking);
    // Rows are counted from the start of the buffer, not of each frame. As a frame is 4 samples
    // longer than 625 rows, an edge at 10 in the first frame sits at 6 in the second. The bound
    // drops a last row that has no room for the whole sync pulse.
    for (size_t row = 0; row * kWidth + edge + 80 <= samples.size(); ++row)
        for (int32_t i = edge; i < edge + 80; ++i) samples[row * kWidth + i] = 4 * 64;
    return samples;
}

// googletest builds a new fixture object for each test, so every test has its own TempDir object
// and can reuse a name such as cap.cvbs.
class CvbsSource : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return (dir / name).string(); }
    tsr::test::TempDir dir;
};

TEST_F(CvbsSource, FieldRasterCountsWholeFieldsAndReadsThemBack) {
    // Ten and a half fields: the trailing half must not be counted. Each sample tells its field,
    // so field 3 holds 1002 throughout and field 10 holds 1009.
    std::vector<uint16_t> samples(static_cast<size_t>(kField) * 21 / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(1000 + i / kField);
    tsr::test::writeSamples(file("cap.cvbs"), samples);

    CvbsCompositeSource source;
    ASSERT_TRUE(source.open(file("cap.cvbs"), palDeclaration()));
    EXPECT_TRUE(source.isSourceValid());
    EXPECT_EQ(source.getNumberOfAvailableFields(), 10);
    EXPECT_EQ(source.getFieldLength(), kField);
    EXPECT_EQ(source.frameLayout(), FrameLayout::FIELD_RASTER);
    EXPECT_EQ(source.horizontalAlignment(), HorizontalAlignment::SYNC_START);
    EXPECT_EQ(source.parameters().fieldWidth, kWidth);

    const std::vector<uint16_t> field = source.getVideoField(3);
    ASSERT_EQ(field.size(), static_cast<size_t>(kField));
    EXPECT_EQ(field.front(), 1002);
    EXPECT_EQ(field.back(), 1002);
    const std::vector<uint16_t> lines = source.getVideoField(10, 312, 313);
    EXPECT_EQ(lines, std::vector<uint16_t>(2 * kWidth, 1009));
}

// Each encoding's stored words come out as the canonical conversions give them, on both planes.
TEST_F(CvbsSource, ConvertsEveryEncodingOnBothPlanes) {
    // The values sit at the ends of the 16-bit range, around zero, and on both sides of 1023/1024
    // and 24575/24576, where a clamp or a change of sign would show.
    const std::vector<int16_t> stored = {-32768, -32512, -8192, -1, 0, 1, 255, 1023, 1024, 24575, 24576, 32767};
    // The rest of the field is filled with zeros because a file shorter than one whole field does
    // not open.
    std::vector<uint16_t> words(kField, 0);
    for (size_t i = 0; i < stored.size(); ++i) words[i] = static_cast<uint16_t>(stored[i]);
    tsr::test::writeSamples(file("cap.cvbs"), words);

    for (int32_t e = 0; e < 6; ++e) {
        for (const auto plane : {CvbsCompositeSource::Plane::COMPOSITE, CvbsCompositeSource::Plane::CHROMA}) {
            const auto encoding = static_cast<SampleEncoding>(e);
            SCOPED_TRACE("encoding " + std::to_string(e) + ", plane " + std::to_string(static_cast<int>(plane)));
            CvbsCompositeSource::Declaration d = palDeclaration();
            d.encoding = encoding;
            d.plane = plane;
            CvbsCompositeSource source;
            ASSERT_TRUE(source.open(file("cap.cvbs"), d));
            const std::vector<uint16_t> row = source.getVideoField(1, 1, 1);
            for (size_t i = 0; i < stored.size(); ++i) {
                // Composite samples convert straight to the canonical scale. Chroma converts to an
                // offset around zero, so blanking is added and the sum is clamped to 16 bits, as a
                // large negative offset would otherwise wrap round.
                const int32_t expected =
                    plane == CvbsCompositeSource::Plane::COMPOSITE
                        ? tsr::format::convertCompositeSampleToCanonical(encoding, stored[i], 256)
                        : std::clamp<int32_t>(
                              kBlanking + tsr::format::convertChromaSampleToCenteredCanonical(encoding, stored[i], 256),
                              0, 65535);
                EXPECT_EQ(row[i], expected) << "stored " << stored[i];
            }
        }
    }
}

TEST_F(CvbsSource, ChromaPlaneSitsOnBlanking) {
    // Under the declaration's default encoding 32768 is the centre of chroma, so it comes out as
    // blanking, 16384. A stored 0 lies below the centre and comes out at 0, the bottom of the
    // range.
    std::vector<uint16_t> words(kField, 32768);
    words[1] = 0;
    tsr::test::writeSamples(file("c.cvbs"), words);
    CvbsCompositeSource::Declaration d = palDeclaration();
    d.plane = CvbsCompositeSource::Plane::CHROMA;
    CvbsCompositeSource source;
    ASSERT_TRUE(source.open(file("c.cvbs"), d));
    const std::vector<uint16_t> row = source.getVideoField(1, 1, 1);
    EXPECT_EQ(row[0], kBlanking);
    EXPECT_EQ(row[1], 0);
}

// The second field has 709379 - 355255 = 354124 samples of its own, yet every field is returned at
// the full 355255, so the last 1131 have to be filled in.
TEST_F(CvbsSource, FrameNativeSecondFieldIsPaddedWithBlanking) {
    std::vector<uint16_t> samples = frameNativeRows(2, 10);
    samples[kFrame - 1] = 777;  // the frame's last sample ends the second field's data
    tsr::test::writeSamples(file("cap.cvbs"), samples);

    CvbsCompositeSource source;
    ASSERT_TRUE(source.open(file("cap.cvbs"), palDeclaration(FrameLayout::FRAME_NATIVE)));
    EXPECT_EQ(source.getNumberOfAvailableFields(), 4);
    const std::vector<uint16_t> second = source.getVideoField(2);
    ASSERT_EQ(second.size(), static_cast<size_t>(kField));
    // The last stored sample of the field has index 354123, which is 355255 - 1132; padding starts
    // right after it.
    EXPECT_EQ(second[kField - 1132], 777);
    EXPECT_EQ(std::vector<uint16_t>(second.end() - 1131, second.end()), std::vector<uint16_t>(1131, kBlanking));
    // The second field's first row starts right after the first field's 313 rows.
    EXPECT_EQ(source.getVideoField(2, 1, 1), std::vector<uint16_t>(samples.begin() + kField,
                                                                   samples.begin() + kField + kWidth));
}

// Where the sync edge sits in the stored rows decides the row alignment and so the windows.
TEST_F(CvbsSource, FrameNativeRowsAreMeasuredForTheirCut) {
    struct Case {
        int32_t edge;
        HorizontalAlignment alignment;
        int32_t activeStart;
    };
    // An edge 10 samples into the row means that the row starts before sync, and the active
    // picture starts 10 samples later too: 187 against 177. An edge at 500 is not taken as such an
    // offset and gives the same result as an edge at 0.
    for (const Case& c : {Case{10, HorizontalAlignment::BLANKING_START, 187}, Case{0, HorizontalAlignment::SYNC_START, 177},
                          Case{500, HorizontalAlignment::SYNC_START, 177}}) {
        SCOPED_TRACE("edge at " + std::to_string(c.edge));
        tsr::test::writeSamples(file("cap.cvbs"), frameNativeRows(1, c.edge));
        CvbsCompositeSource source;
        ASSERT_TRUE(source.open(file("cap.cvbs"), palDeclaration(FrameLayout::FRAME_NATIVE)));
        EXPECT_EQ(source.horizontalAlignment(), c.alignment);
        EXPECT_EQ(source.parameters().activeVideoStart, c.activeStart);
        EXPECT_TRUE(source.parameters().isSubcarrierLocked);
    }
}

TEST_F(CvbsSource, FrameNativeChromaTakesTheGivenAlignment) {
    // A constant chroma file has no sync edge to measure, so the alignment has to come from the
    // declaration.
    tsr::test::writeSamples(file("c.cvbs"), std::vector<uint16_t>(kFrame, 32768));
    CvbsCompositeSource::Declaration d = palDeclaration(FrameLayout::FRAME_NATIVE);
    d.plane = CvbsCompositeSource::Plane::CHROMA;
    d.alignment = HorizontalAlignment::BLANKING_START;
    CvbsCompositeSource source;
    ASSERT_TRUE(source.open(file("c.cvbs"), d));
    EXPECT_EQ(source.horizontalAlignment(), HorizontalAlignment::BLANKING_START);
    EXPECT_EQ(source.parameters().colourBurstStart, 109);
}

// Two native frames are 1418758 samples, while four raster fields would need 1421020. The declared
// count of 2 therefore fits only the native layout.
TEST_F(CvbsSource, AutoLayoutFollowsTheDeclaredFrameCount) {
    tsr::test::writeSamples(file("cap.cvbs"), std::vector<uint16_t>(static_cast<size_t>(kFrame) * 2, kBlanking));
    CvbsCompositeSource::Declaration d = palDeclaration(FrameLayout::AUTO);
    d.frameCount = 2;
    CvbsCompositeSource source;
    ASSERT_TRUE(source.open(file("cap.cvbs"), d));
    EXPECT_EQ(source.frameLayout(), FrameLayout::FRAME_NATIVE);
}

// The declared black level is in the units of the stored encoding and is converted like a sample:
// 100 becomes 2 * 100 + 16384 = 16584.
TEST_F(CvbsSource, BlackLevelIsAStoredSample) {
    tsr::test::writeSamples(file("cap.cvbs"), std::vector<uint16_t>(kField, 0));
    CvbsCompositeSource::Declaration d = palDeclaration();
    d.encoding = SampleEncoding::CVBS_S16_4FSC;
    d.blackLevel = 100;
    CvbsCompositeSource source;
    ASSERT_TRUE(source.open(file("cap.cvbs"), d));
    EXPECT_EQ(source.parameters().black16bIre, 2 * 100 + 64 * 256);
}

TEST_F(CvbsSource, BadReadsThrowTheirMessages) {
    tsr::test::writeSamples(file("cap.cvbs"), std::vector<uint16_t>(static_cast<size_t>(kField) * 2, kBlanking));
    CvbsCompositeSource source;
    // Returns the text of the runtime error a read throws. An exception of another type is not
    // caught and fails the test.
    const auto message = [&](int32_t field, int32_t first, int32_t last) {
        try {
            source.getVideoField(field, first, last);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // The source is still closed here; the same object is opened next, so the failed read must not
    // prevent that.
    EXPECT_EQ(message(1, -1, -1), "CvbsCompositeSource::getVideoField(): source not open");
    ASSERT_TRUE(source.open(file("cap.cvbs"), palDeclaration()));
    const std::string range = "CvbsCompositeSource::getVideoField(): line range out of bounds";
    const std::string field = "CvbsCompositeSource::getVideoField(): field out of range";
    struct Case {
        int32_t field, first, last;
        std::string expected;
    };
    // A pair of -1 asks for the whole field, but a single -1 is just a line out of range. Lines
    // run from 1 to 313 and must not be reversed, and the file holds fields 1 and 2.
    for (const Case& c : {Case{1, 5, 4, range}, Case{1, 0, 3, range}, Case{1, 1, 314, range}, Case{1, -1, 5, range},
                          Case{0, -1, -1, field}, Case{3, -1, -1, field}, Case{-7, 1, 1, field}})
        EXPECT_EQ(message(c.field, c.first, c.last), c.expected) << c.field << " " << c.first << ".." << c.last;
}

TEST_F(CvbsSource, FailedOpensSayWhy) {
    tsr::test::writeSamples(file("empty.cvbs"), {});
    // One sample short of a field, which makes it the largest file that holds none.
    tsr::test::writeSamples(file("short.cvbs"), std::vector<uint16_t>(kField - 1, kBlanking));
    std::filesystem::create_directory(dir / "dir.cvbs");
    struct Case {
        std::string name;
        std::string expected;
    };
    for (const Case& c : {Case{"empty.cvbs", "file is empty, or the standard implies a zero-length field"},
                          Case{"short.cvbs", "file holds no whole field"},
                          Case{"missing.cvbs", "could not open " + file("missing.cvbs")},
                          Case{"dir.cvbs", "could not open " + file("dir.cvbs")}}) {
        CvbsCompositeSource source;
        // The error state lives outside the source, so it is cleared to keep one case's text from
        // answering for the next.
        tsr::detail::clear_last_error();
        EXPECT_FALSE(source.open(file(c.name), palDeclaration())) << c.name;
        EXPECT_EQ(tsr::detail::get_last_error(), c.expected);
        EXPECT_FALSE(source.isSourceValid());
    }
    tsr::test::writeSamples(file("cap.cvbs"), std::vector<uint16_t>(kField, kBlanking));
    CvbsCompositeSource source;
    ASSERT_TRUE(source.open(file("cap.cvbs"), palDeclaration()));
    // A second open is refused even for the same file, and it must leave the first one working.
    EXPECT_FALSE(source.open(file("cap.cvbs"), palDeclaration()));
    EXPECT_EQ(tsr::detail::get_last_error(), "source is already open");
    EXPECT_TRUE(source.isSourceValid());
}

// Whole fields come from the cache once read; line ranges always go to the file.
TEST_F(CvbsSource, WholeFieldsAreCachedLineRangesAreNot) {
    tsr::test::writeSamples(file("cap.cvbs"), std::vector<uint16_t>(kField, 100));
    CvbsCompositeSource source;
    ASSERT_TRUE(source.open(file("cap.cvbs"), palDeclaration()));
    EXPECT_EQ(source.getVideoField(1)[0], 100);
    {
        // Opening for both input and output keeps the file's contents, so only its first sample
        // changes. The enclosing block closes the stream, which puts the change in the file before
        // the next read.
        std::fstream out(file("cap.cvbs"), std::ios::binary | std::ios::in | std::ios::out);
        const uint16_t changed = 200;
        out.write(reinterpret_cast<const char*>(&changed), 2);
    }
    // The order matters: the range read proves that the file now holds 200, so the 100 that
    // follows can only come from the cache.
    EXPECT_EQ(source.getVideoField(1, 1, 1)[0], 200);
    EXPECT_EQ(source.getVideoField(1)[0], 100);
    source.close();
    EXPECT_FALSE(source.isSourceValid());
}

TEST_F(CvbsSource, SecamRedeclarationKeepsTheSamples) {
    tsr::test::writeSamples(file("cap.cvbs"), std::vector<uint16_t>(kField, 1234));
    CvbsCompositeSource::Declaration d = palDeclaration();
    // Declaring the subcarrier lock moves the raster rows from SYNC_START, seen in the first test,
    // to BLANKING_START.
    d.subcarrierLocked = true;
    CvbsCompositeSource source;
    ASSERT_TRUE(source.open(file("cap.cvbs"), d));
    EXPECT_TRUE(source.parameters().isSubcarrierLocked);
    EXPECT_EQ(source.horizontalAlignment(), HorizontalAlignment::BLANKING_START);
    // The new system brings its own subcarrier frequency and drops the lock, but the stored words
    // are still read unchanged.
    source.redeclareVideoSystem(tsr::metadata::VideoSystem::SECAM, 4286000.0);
    EXPECT_EQ(source.parameters().system, tsr::metadata::VideoSystem::SECAM);
    EXPECT_FALSE(source.parameters().isSubcarrierLocked);
    EXPECT_EQ(source.parameters().fSC, 4286000.0);
    EXPECT_EQ(source.getVideoField(1), std::vector<uint16_t>(kField, 1234));
}

}  // namespace
