/*
 * Writes TBC files whose samples depend on field and line, reads them through TbcSource and
 * compares the result with tbcLines, which computes the same samples again. The fixture holds the
 * folder, the path and one source; openWith writes and opens, and overwriteField changes the file
 * behind the source's back to tell a cached read from a new one. Fields and lines count from 1,
 * and a range includes both ends. Open failures return false with a text in the library's error
 * state, while read failures throw. A last test compares real captures with their raw bytes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/error_state.h"
#include "reader/tbc_source.h"
#include "tbc_fixture.h"
#include "test_support.h"

namespace {

using tsr::reader::TbcSource;
using tsr::test::tbcLines;

// A field is 64 * 16 = 1024 samples, or 2048 bytes, small enough for files with more fields than
// the cache holds.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 16;
constexpr int32_t kFieldLength = kWidth * kHeight;

// The text of the runtime error a call throws, or "" when it does not throw.
template <typename Call>
std::string thrownText(Call call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

class TbcSourceTest : public ::testing::Test {
protected:
    // Writes `fields` fields (plus extraBytes) and opens them with line-range reads enabled.
    void openWith(int32_t fields, int64_t extraBytes = 0) {
        tsr::test::writeTbc(path_, kWidth, kHeight, fields, extraBytes);
        ASSERT_TRUE(source_.open(path_.string(), kFieldLength, kWidth)) << tsr::detail::get_last_error();
    }

    // Overwrites field `field` in the file with the samples of field `from`.
    void overwriteField(int32_t field, int32_t from) {
        std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
        // Samples take two bytes and fields count from 1, so field 5 starts at byte 2 * 1024 * 4 =
        // 8192. The open mode keeps the rest of the file.
        file.seekp(2 * static_cast<std::streamoff>(kFieldLength) * (field - 1));
        const std::vector<uint16_t> samples = tbcLines(from, 1, kHeight, kWidth);
        file.write(reinterpret_cast<const char*>(samples.data()), 2 * kFieldLength);
    }

    // The order of these members matters: path_ is built from dir_, and source_, declared last, is
    // destroyed before the folder object.
    tsr::test::TempDir dir_;
    std::filesystem::path path_ = dir_ / "capture.tbc";
    TbcSource source_;
};

TEST_F(TbcSourceTest, CountsWholeFieldsAndIgnoresATrailingPartialField) {
    // The extra bytes number 1024, which is half of a field's 2048.
    openWith(3, kFieldLength);  // 3.5 fields
    EXPECT_TRUE(source_.isSourceValid());
    EXPECT_EQ(source_.getNumberOfAvailableFields(), 3);
    EXPECT_EQ(source_.getFieldLength(), kFieldLength);
    EXPECT_EQ(source_.getVideoField(3), tbcLines(3, 1, kHeight, kWidth));
}

TEST_F(TbcSourceTest, ReadsWholeFieldsInAnyOrder) {
    openWith(6);
    // The order mixes runs of neighbours, a jump ahead, steps back and a repeat of field 1, so a
    // read cannot depend on where the last one ended.
    for (int32_t field : {1, 2, 3, 6, 4, 1, 5}) {
        EXPECT_EQ(source_.getVideoField(field), tbcLines(field, 1, kHeight, kWidth)) << field;
    }
}

TEST_F(TbcSourceTest, ReadsLineRangesWithoutCachingThem) {
    openWith(3);
    EXPECT_EQ(source_.getVideoField(2, 10, 12), tbcLines(2, 10, 12, kWidth));
    EXPECT_EQ(source_.getVideoField(3, 1, 1), tbcLines(3, 1, 1, kWidth));
    EXPECT_EQ(source_.getVideoField(3, kHeight, kHeight), tbcLines(3, kHeight, kHeight, kWidth));
    // Field 2 now holds the samples of field 5, which this file of three fields does not have, so
    // the next read can only match if it goes to the file again.
    overwriteField(2, 5);
    EXPECT_EQ(source_.getVideoField(2, 10, 12), tbcLines(5, 10, 12, kWidth));
}

TEST_F(TbcSourceTest, KeepsTheHundredMostRecentWholeFields) {
    openWith(110);
    EXPECT_EQ(source_.getVideoField(5), tbcLines(5, 1, kHeight, kWidth));
    // The file has 110 fields, so the samples of field 200 occur nowhere else in it.
    overwriteField(5, 200);
    EXPECT_EQ(source_.getVideoField(5), tbcLines(5, 1, kHeight, kWidth)) << "second read came from the file";
    // These are 101 other fields, more than a cache of a hundred can hold beside field 5, so field
    // 5 must be read again and show the overwritten samples.
    for (int32_t field = 6; field <= 106; ++field) source_.getVideoField(field);
    EXPECT_EQ(source_.getVideoField(5), tbcLines(200, 1, kHeight, kWidth)) << "field 5 was not evicted";
}

// Once the cache is full each miss reads into the samples of an evicted field, which still hold
// that field: every sample must come from the new read.
TEST_F(TbcSourceTest, ReadsIntoEvictedFieldsLeaveNothingOfThem) {
    openWith(230);
    std::vector<uint16_t> into;
    // Going through 230 fields in order, a least-recently-used cache of a hundred has dropped each
    // field before its turn comes again, so the second pass misses too. The caller's buffer is
    // also reused from field to field.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t field = 1; field <= 230; ++field) {
            source_.readVideoField(field, into);
            ASSERT_EQ(into, tbcLines(field, 1, kHeight, kWidth)) << field;
        }
    }
    EXPECT_EQ(source_.getVideoField(230), tbcLines(230, 1, kHeight, kWidth));
}

TEST_F(TbcSourceTest, RejectsRequestsOutsideTheFileOrField) {
    openWith(3);
    const std::string boundary =
        "Application requested field line range that exceeds the boundaries of the input TBC file";
    const std::string badLine = "Application requested out-of-bounds field line";
    struct Case {
        int32_t field, start, end;
        std::string text;
    };
    // Fields run from 1 to 3 and lines from 1 to 16. Two -1 values ask for the whole field, but
    // one alone is a bad line. A field outside the file gives the boundary text even when its
    // lines are valid.
    const Case cases[] = {
        {0, -1, -1, boundary},       {4, -1, -1, boundary},         {-7, -1, -1, boundary},
        {4, 1, 1, boundary},         {0, kHeight, kHeight, boundary}, {1, 0, 3, badLine},
        {1, 5, 4, badLine},          {3, 1, kHeight + 1, badLine},  {1, -1, 3, badLine},
        {1, 3, -1, badLine},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(thrownText([&] { source_.getVideoField(c.field, c.start, c.end); }), c.text)
            << c.field << " " << c.start << ".." << c.end;
    }
    EXPECT_EQ(source_.getVideoField(1), tbcLines(1, 1, kHeight, kWidth)) << "still usable after errors";
}

TEST_F(TbcSourceTest, LineRangesNeedALineLength) {
    tsr::test::writeTbc(path_, kWidth, kHeight, 2);
    // A line length of -1 means none was given: whole fields can still be read, but line ranges
    // cannot be located.
    ASSERT_TRUE(source_.open(path_.string(), kFieldLength, -1));
    EXPECT_EQ(thrownText([&] { source_.getVideoField(1, 1, 2); }),
              "Application did not set field line length when opening TBC file");
    EXPECT_EQ(source_.getVideoField(2), tbcLines(2, 1, kHeight, kWidth));
}

TEST_F(TbcSourceTest, FileTruncatedAfterOpeningFailsTheRead) {
    openWith(4);
    // Three fields and 10 bytes remain. The field count was taken when the file was opened, so a
    // request for field 4 still passes the bounds check and fails only in the read.
    std::filesystem::resize_file(path_, 2 * static_cast<uintmax_t>(kFieldLength) * 3 + 10);
    const std::string text = "Could not read field data from input TBC file";
    EXPECT_EQ(thrownText([&] { source_.getVideoField(4); }), text);
    // A failed read must leave the source able to read the fields that are still there.
    EXPECT_EQ(source_.getVideoField(2), tbcLines(2, 1, kHeight, kWidth));
    EXPECT_EQ(thrownText([&] { source_.getVideoField(4, 2, 3); }), text);
}

TEST_F(TbcSourceTest, ReadingBeforeOpeningOrAfterClosingFails) {
    const std::string text = "Application requested TBC field before opening TBC file - Fatal error";
    EXPECT_EQ(thrownText([&] { source_.getVideoField(1); }), text);
    openWith(2);
    // This puts field 1 in the cache, so the error after close shows that a closed source does not
    // answer from it.
    source_.getVideoField(1);
    source_.close();
    EXPECT_FALSE(source_.isSourceValid());
    EXPECT_EQ(thrownText([&] { source_.getVideoField(1); }), text);
    source_.close();  // closing twice is harmless
    ASSERT_TRUE(source_.open(path_.string(), kFieldLength, kWidth));
    EXPECT_EQ(source_.getVideoField(2), tbcLines(2, 1, kHeight, kWidth));
}

TEST_F(TbcSourceTest, OpenFailuresLeaveTheSourceClosedWithAReason) {
    tsr::test::writeTbc(path_, kWidth, kHeight, 2);
    const std::string missing = (dir_ / "missing.tbc").string();
    const std::string directory = dir_.path().string();
    struct Case {
        std::string path;
        int32_t fieldLength, lineLength;
        std::string text;
    };
    // A field length must be positive, and a line must not be longer than its field, as 1025 is
    // for 1024. In the last case the line fits its field, but its size in bytes, 2 * 1073741824,
    // is one more than int32_t can hold.
    const Case cases[] = {
        {"-", kFieldLength, kWidth, "Could not open stdin as source video input file"},
        {missing, kFieldLength, kWidth, "Could not open " + missing + " as source video input file"},
        {directory, kFieldLength, kWidth, "Could not open " + directory + " as source video input file"},
        {path_.string(), 0, -1, "Invalid field length 0 or line length -1 for source video input file"},
        {path_.string(), -4, 2, "Invalid field length -4 or line length 2 for source video input file"},
        {path_.string(), kFieldLength, 0,
         "Invalid field length 1024 or line length 0 for source video input file"},
        {path_.string(), kFieldLength, kFieldLength + 1,
         "Invalid field length 1024 or line length 1025 for source video input file"},
        {path_.string(), INT32_MAX, INT32_MAX / 2 + 1,
         "Invalid field length 2147483647 or line length 1073741824 for source video input file"},
    };
    for (const Case& c : cases) {
        TbcSource source;
        // Without this, the text of the case before could pass for this one's.
        tsr::detail::clear_last_error();
        EXPECT_FALSE(source.open(c.path, c.fieldLength, c.lineLength)) << c.path;
        EXPECT_EQ(tsr::detail::get_last_error(), c.text);
        EXPECT_FALSE(source.isSourceValid());
    }
}

TEST_F(TbcSourceTest, OpeningTwiceFailsAndKeepsTheOpenFile) {
    openWith(2);
    // The second file differs in field length and field count, so the checks below would show any
    // value taken over from it.
    tsr::test::writeTbc(dir_ / "other.tbc", 8, 8, 40);
    EXPECT_FALSE(source_.open((dir_ / "other.tbc").string(), 64, 8));
    EXPECT_EQ(tsr::detail::get_last_error(), "source is already open");
    EXPECT_EQ(source_.getFieldLength(), kFieldLength);
    EXPECT_EQ(source_.getNumberOfAvailableFields(), 2);
    EXPECT_EQ(source_.getVideoField(2), tbcLines(2, 1, kHeight, kWidth));
}

TEST_F(TbcSourceTest, DeclarationsFollowTheBoundParameters) {
    using namespace tsr::format;
    // Parameters have to be bound before they can be read, while the declarations below have
    // defaults that work without them.
    EXPECT_EQ(thrownText([&] { source_.parameters(); }),
              "TbcSource::parameters(): called before bindVideoParameters()");
    EXPECT_EQ(source_.signalState(), SignalState::STANDARD_TBC_UNLOCKED);
    EXPECT_EQ(source_.horizontalAlignment(), HorizontalAlignment::SYNC_START);
    EXPECT_EQ(source_.sampleEncoding(), SampleEncoding::CVBS_U16_4FSC);
    EXPECT_EQ(source_.frameLayout(), FrameLayout::FIELD_RASTER);

    tsr::metadata::VideoParameters params;
    params.fieldWidth = kWidth;
    source_.bindVideoParameters(params);
    // The source keeps the address and not a copy. A later change to params therefore shows at
    // once, as the lock does below, and params must live as long as the source uses it.
    EXPECT_EQ(&source_.parameters(), &params);
    EXPECT_EQ(source_.signalState(), SignalState::STANDARD_TBC_UNLOCKED);
    params.isSubcarrierLocked = true;
    EXPECT_EQ(source_.signalState(), SignalState::STANDARD_TBC_LOCKED);
    EXPECT_EQ(source_.horizontalAlignment(), HorizontalAlignment::BLANKING_START);
}

TEST_F(TbcSourceTest, ConcurrentReadersEachGetTheirOwnCorrectCopy) {
    // With 150 fields and a cache of a hundred, the threads keep evicting fields that others may
    // be reading.
    openWith(150);
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so the counters need no lock; they are read only
    // after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                const int32_t field = 1 + (i * 37 + t * 11) % 150;
                const bool lines = (i + t) % 3 == 0;
                const auto got = lines ? source_.getVideoField(field, 4, 6) : source_.getVideoField(field);
                const auto want = lines ? tbcLines(field, 4, 6, kWidth) : tbcLines(field, 1, kHeight, kWidth);
                if (got != want) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// Real captures: whole fields agree with the file's bytes and with their own line ranges.
TEST(TbcSourceCaptures, ReadsRealCapturesAsStored) {
    if (!tsr::test::haveCaptures()) GTEST_SKIP() << "no captures at " << tsr::test::capturesDir();
    struct Case {
        const char* file;
        int32_t width, height, fields;
    };
    for (const Case c : {Case{"pal_composite_ld.tbc", 1135, 313, 4}, Case{"ntsc_composite.tbc", 910, 263, 2},
                         Case{"ntsc_svideo_chroma.tbc", 910, 263, 2}}) {
        const auto path = tsr::test::capturesDir() / c.file;
        TbcSource source;
        ASSERT_TRUE(source.open(path.string(), c.width * c.height, c.width)) << c.file;
        ASSERT_EQ(source.getNumberOfAvailableFields(), c.fields) << c.file;

        std::ifstream raw(path, std::ios::binary);
        // Going from the last field to the first makes the source seek backwards.
        for (int32_t field = c.fields; field >= 1; --field) {
            std::vector<uint16_t> stored(static_cast<size_t>(c.width) * c.height);
            raw.seekg(2 * static_cast<std::streamoff>(stored.size()) * (field - 1));
            raw.read(reinterpret_cast<char*>(stored.data()), 2 * static_cast<std::streamsize>(stored.size()));
            const auto whole = source.getVideoField(field);
            EXPECT_EQ(whole, stored) << c.file << " field " << field;
            const auto middle = source.getVideoField(field, 100, 120);
            EXPECT_TRUE(std::equal(middle.begin(), middle.end(), whole.begin() + 99 * c.width))
                << c.file << " field " << field;
        }
        EXPECT_THROW(source.getVideoField(c.fields + 1), std::runtime_error);
    }
}

}  // namespace
