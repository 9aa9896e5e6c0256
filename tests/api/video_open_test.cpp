/*
 * Checks how a capture is opened: which sidecar is picked, what its metadata and the caller's
 * parameters contribute, and which combinations are refused. The tests write synthetic TBC or CVBS
 * files to a temporary directory, and most open them through the fixture's open helper. That
 * helper checks the null-on-failure rule and hands the handle to a VideoPtr. The outcome is read
 * from tsr_video_info, from the sources and metadata inside the handle, and from the last error
 * text. TBC captures take their geometry from a sidecar, whereas CVBS captures can also be opened
 * from declared parameters alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture/video_handle.h"
#include "capture/video_sidecar.h"
#include "log_capture.h"
#include "metadata/core.h"
#include "test_support.h"
#include "video_fixtures.h"

namespace {

using tsr::test::TbcGeometry;
using tsr::test::VideoPtr;

// Samples in one stored field: 1135 * 313 = 355255 for PAL and 910 * 263 = 239330 for NTSC. File
// sizes below are multiples of these, and two fields count as one frame.
constexpr size_t kPalField = 1135 * 313;
constexpr size_t kNtscField = 910 * 263;

// The frame layout, field order and lock flag stay zero here, so a test sets them itself when it
// needs them.
tsr_video_params cvbsParams(int32_t standard, int32_t encoding = 2, int32_t signalState = 1) {
    tsr_video_params params{};
    params.standard = standard;
    params.encoding = encoding;
    params.signal_state = signalState;
    return params;
}

class VideoOpen : public ::testing::Test {
protected:
    // The last error outlives the call that set it, so it is cleared to keep a message from one
    // test out of the next.
    void TearDown() override { tsr_clear_last_error(); }

    std::string file(const std::string& name) const { return (dir / name).string(); }
    void touch(const std::string& name) const { tsr::test::writeText(dir / name, ""); }

    // Opens a composite capture; the handle, if any, is freed by the caller's VideoPtr.
    tsr_status open(VideoPtr& video, const std::string& name, const tsr_video_params* params = nullptr,
                    const char* sidecar = nullptr) const {
        // A non-null start value proves that a failed open writes null itself, rather than leaving
        // the variable as it was. It is never dereferenced, because the handle is used only after
        // TSR_OK.
        tsr_video* raw = reinterpret_cast<tsr_video*>(1);
        const tsr_status status = tsr_video_open_composite(file(name).c_str(), sidecar, params, &raw);
        if (status != TSR_OK) {
            EXPECT_EQ(raw, nullptr) << "a failed open must leave *out null";
        }
        // Resetting releases the handle of an earlier open, so a test can reuse one VideoPtr.
        // After a failure the pointer is empty, and info() must not be called on it.
        video.reset(status == TSR_OK ? raw : nullptr);
        return status;
    }

    tsr_video_info info(const VideoPtr& video) const {
        tsr_video_info out{};
        EXPECT_EQ(tsr_video_get_info(video.get(), &out), TSR_OK);
        return out;
    }

    tsr::test::TempDir dir;
};

TEST_F(VideoOpen, SidecarResolutionOrder) {
    struct Case {
        std::vector<std::string> files;
        std::string capture;
        std::string expected;  // empty: nothing found
        bool isCvbs;
    };
    // The cases remove one candidate at a time to show the order: .tbc.db, then .tbc.json, then
    // .meta. A .tbcy or .TBCC capture looks for the same a.tbc.* names, and a .meta file marks the
    // capture as CVBS even when it ends in .tbc.
    const std::vector<Case> cases = {
        {{"a.tbc", "a.tbc.db", "a.tbc.json", "a.meta"}, "a.tbc", "a.tbc.db", false},
        {{"a.tbc", "a.tbc.json", "a.meta"}, "a.tbc", "a.tbc.json", false},
        {{"a.tbc", "a.meta"}, "a.tbc", "a.meta", true},
        {{"a.cvbs", "a.meta"}, "a.cvbs", "a.meta", true},
        {{"a.tbcy", "a.tbc.json"}, "a.tbcy", "a.tbc.json", false},
        {{"a.TBCC", "a.tbc.db"}, "a.TBCC", "a.tbc.db", false},
        {{"a.tbc"}, "a.tbc", "", false},
    };
    for (const Case& c : cases) {
        // Each case gets its own directory, so sidecars from an earlier case cannot be found.
        tsr::test::TempDir scratch;
        for (const std::string& name : c.files) tsr::test::writeText(scratch / name, "");
        const tsr::capture::SidecarFlavour flavour =
            tsr::capture::resolveSidecarFlavour((scratch / c.capture).string(), nullptr);
        EXPECT_EQ(flavour.exists, !c.expected.empty()) << c.capture;
        EXPECT_EQ(flavour.path, c.expected.empty() ? "" : (scratch / c.expected).string());
        EXPECT_EQ(flavour.isCvbs, c.isCvbs) << c.capture;
    }
    // An explicit path is returned unchanged and classified by its extension, even though the file
    // is absent. Only the exists flag tells the caller so.
    const tsr::capture::SidecarFlavour explicitMeta = tsr::capture::resolveSidecarFlavour(file("a.tbc"), "other.meta");
    EXPECT_EQ(explicitMeta.path, "other.meta");
    EXPECT_TRUE(explicitMeta.isCvbs);
    EXPECT_FALSE(explicitMeta.exists);
    // Only an extension in the file name is replaced. The dot in the directory d.v1 must not
    // count, so d.v1/cap becomes d.v1/cap.meta.
    EXPECT_EQ(tsr::capture::defaultMetaPath("d.v1/cap.cvbs"), "d.v1/cap.meta");
    EXPECT_EQ(tsr::capture::defaultMetaPath("d.v1/cap"), "d.v1/cap.meta");
}

TEST_F(VideoOpen, TbcCaptureWithJsonSidecar) {
    TbcGeometry g;
    g.widescreen = true;
    tsr::test::writeTbcCapture(dir / "cap.tbc", g);
    VideoPtr video;
    ASSERT_EQ(open(video, "cap.tbc"), TSR_OK) << tsr_last_error();
    const tsr_video_info i = info(video);
    EXPECT_EQ(i.standard, TSR_STD_PAL);
    EXPECT_EQ(i.encoding, 2);
    EXPECT_EQ(i.signal_state, 1);
    EXPECT_EQ(i.frame_layout, 1);
    EXPECT_EQ(i.field_width, 1135);
    EXPECT_EQ(i.field_height, 313);
    // This is the size of a frame in the signal, 625 * 1135 + 4 = 709379. Two stored fields hold 2
    // * 355255 = 710510 samples, so it must not be used to compute offsets in a field-based file.
    EXPECT_EQ(i.samples_per_frame, 709379);
    EXPECT_EQ(i.active_video_start, 185);
    EXPECT_EQ(i.active_video_last, 1106);
    EXPECT_EQ(i.first_active_frame_line, 44);
    EXPECT_EQ(i.last_active_frame_line, 619);
    EXPECT_EQ(i.blanking_16b, 16384);
    EXPECT_EQ(i.frame_count, 2);
    EXPECT_EQ(i.is_widescreen, 1);
    EXPECT_EQ(i.is_subcarrier_locked, 1);
    EXPECT_EQ(i.is_first_field_first, 1);
    EXPECT_FALSE(video->primary.isCvbs);
    EXPECT_EQ(video->path, file("cap.tbc"));
}

TEST_F(VideoOpen, SqliteSidecarWinsOverJson) {
    tsr::test::writeTbcCapture(dir / "cap.tbc", TbcGeometry{});
    tsr::metadata::LdDecodeMetaData meta;
    ASSERT_TRUE(meta.read(file("cap.tbc.json")));
    // The .db copy differs from the JSON only in this flag, so is_widescreen tells which of the
    // two sidecars was read.
    meta.getVideoParameters().isWidescreen = true;
    ASSERT_TRUE(meta.write(file("cap.tbc.db")));

    VideoPtr video;
    ASSERT_EQ(open(video, "cap.tbc"), TSR_OK) << tsr_last_error();
    EXPECT_EQ(info(video).is_widescreen, 1);
    const std::string json = file("cap.tbc.json");
    // An explicit sidecar path beats the search order, although the .db file is still there.
    ASSERT_EQ(open(video, "cap.tbc", nullptr, json.c_str()), TSR_OK) << tsr_last_error();
    EXPECT_EQ(info(video).is_widescreen, 0);
}

TEST_F(VideoOpen, CvbsCaptureFromDeclaredParams) {
    tsr::test::writeSamples(dir / "cap.cvbs", std::vector<uint16_t>(kPalField * 4, 16384));
    const tsr_video_params params = cvbsParams(TSR_STD_PAL, 2, 1);
    VideoPtr video;
    ASSERT_EQ(open(video, "cap.cvbs", &params), TSR_OK) << tsr_last_error();
    const tsr_video_info i = info(video);
    EXPECT_EQ(i.standard, TSR_STD_PAL);
    EXPECT_EQ(i.encoding, 2);
    EXPECT_EQ(i.signal_state, 1);
    // The parameters left the layout at 0, so the value 1 was resolved from the file size: four
    // whole fields fit the field-based layout.
    EXPECT_EQ(i.frame_layout, 1);
    EXPECT_EQ(i.frame_count, 2);
    EXPECT_EQ(i.is_subcarrier_locked, 0);
    EXPECT_TRUE(video->primary.isCvbs);
    EXPECT_EQ(video->primary.metadata->getNumberOfFields(), 4);
}

// A trailing part of a field is ignored; an automatic layout says that the size fits no layout.
TEST_F(VideoOpen, CvbsCaptureOfPartialFrames) {
    tsr::test::writeSamples(dir / "cap.cvbs", std::vector<uint16_t>(kPalField * 3 + kPalField / 2, 16384));
    const tsr_video_params params = cvbsParams(TSR_STD_PAL, 2, 1);
    tsr::test::LogCapture log;
    VideoPtr video;
    ASSERT_EQ(open(video, "cap.cvbs", &params), TSR_OK) << tsr_last_error();
    // Of the 3.5 fields in the file, 3 are available, and they make one whole frame.
    EXPECT_EQ(video->primary.source->getNumberOfAvailableFields(), 3);
    EXPECT_EQ(info(video).frame_count, 1);
    EXPECT_EQ(log.find(TSR_LOG_WARN, "resolveFrameLayout").size(), 1u);
}

TEST_F(VideoOpen, FrameNativeCvbsCapture) {
    // Three frames of 709379 samples each, with no padding to equal fields. Layout 2 is declared
    // explicitly instead of being left to the size check.
    tsr::test::writeSamples(dir / "cap.cvbs", std::vector<uint16_t>(709379 * 3, 16384));
    tsr_video_params params = cvbsParams(TSR_STD_PAL, 2, 1);
    params.frame_layout = 2;
    VideoPtr video;
    ASSERT_EQ(open(video, "cap.cvbs", &params), TSR_OK) << tsr_last_error();
    const tsr_video_info i = info(video);
    EXPECT_EQ(i.frame_layout, 2);
    EXPECT_EQ(i.frame_count, 3);
    EXPECT_EQ(i.is_subcarrier_locked, 1);  // frame-native PAL is locked by construction
}

TEST_F(VideoOpen, CvbsCaptureFromItsSidecar) {
    tsr::test::writeSamples(dir / "cap.cvbs", std::vector<uint16_t>(kNtscField * 2, 0));
    tsr::test::CvbsSidecar sidecar;
    sidecar.preset = "NTSC";
    sidecar.encoding = "CVBS_U10_4FSC";
    sidecar.blackLevel = 282;
    tsr::test::writeCvbsSidecar(dir / "cap.meta", sidecar);

    // The sidecar's declarations win over the params, which still give layout and field order.
    tsr_video_params params = cvbsParams(TSR_STD_PAL, 4, 3);
    params.second_field_first = 1;
    params.subcarrier_locked = 1;
    VideoPtr video;
    ASSERT_EQ(open(video, "cap.cvbs", &params), TSR_OK) << tsr_last_error();
    const tsr_video_info i = info(video);
    EXPECT_EQ(i.standard, TSR_STD_NTSC);
    EXPECT_EQ(i.encoding, 1);
    EXPECT_EQ(i.signal_state, 1);
    EXPECT_EQ(i.black_16b, 282 * 64);
    EXPECT_EQ(i.is_subcarrier_locked, 1);
    EXPECT_EQ(i.is_first_field_first, 0);
    EXPECT_EQ(i.frame_count, 1);
    // With the second field stored first, field 1 of the file is not a first field and field 2 is.
    // The flag has to reach the metadata of each field, not just the summary.
    EXPECT_FALSE(video->primary.metadata->getField(1).isFirstField);
    EXPECT_TRUE(video->primary.metadata->getField(2).isFirstField);

    // An explicit .meta sidecar takes the CVBS route whatever the capture is called.
    std::filesystem::copy_file(dir / "cap.cvbs", dir / "other.tbc");
    const std::string meta = file("cap.meta");
    ASSERT_EQ(open(video, "other.tbc", nullptr, meta.c_str()), TSR_OK) << tsr_last_error();
    EXPECT_TRUE(video->primary.isCvbs);
}

// Declared standards re-declare the capture's system within its line standard.
TEST_F(VideoOpen, DeclaredStandardsOfTbcCaptures) {
    // The values are assigned by position, so they must follow the member order of TbcGeometry. A
    // member inserted there would shift them.
    TbcGeometry ntsc{"NTSC", 910, 263, 2, 75, 95, 125, 893, 18048, 51200, 14318181.818181818};
    TbcGeometry palM = ntsc;
    palM.system = "PAL_M";
    palM.fieldWidth = 909;
    tsr::test::writeTbcCapture(dir / "pal.tbc", TbcGeometry{});
    tsr::test::writeTbcCapture(dir / "ntsc.tbc", ntsc);
    tsr::test::writeTbcCapture(dir / "palm.tbc", palM);
    struct Case {
        std::string capture;
        int32_t standard;
        tsr_status status;
        // Read only when the open succeeds. Rows that expect a failure put 0 here and compare the
        // message instead.
        int32_t resulting;  // or the message on failure
        std::string message;
    };
    const std::string lineMismatch =
        "tsr_video_open_composite: declared standard's line standard does not match the capture's";
    const std::string unknown = "tsr_video_open_composite: tsr_video_params_t.standard unknown";
    // A declared 0 keeps the capture's own standard. PAL and SECAM can replace each other's
    // declaration within 625 lines, as NTSC and PAL-M can within 525, while crossing between the
    // two groups is refused. The values 5 and -1 are rejected as unknown before any line
    // comparison matters.
    for (const Case& c : {Case{"pal.tbc", 0, TSR_OK, TSR_STD_PAL, ""}, Case{"pal.tbc", TSR_STD_SECAM, TSR_OK, TSR_STD_SECAM, ""},
                          Case{"pal.tbc", TSR_STD_NTSC, TSR_E_INVALID_ARG, 0, lineMismatch},
                          Case{"ntsc.tbc", TSR_STD_SECAM, TSR_E_INVALID_ARG, 0, lineMismatch},
                          Case{"palm.tbc", TSR_STD_NTSC, TSR_OK, TSR_STD_NTSC, ""},
                          Case{"ntsc.tbc", TSR_STD_PAL_M, TSR_OK, TSR_STD_PAL_M, ""},
                          Case{"pal.tbc", 5, TSR_E_INVALID_ARG, 0, unknown},
                          Case{"pal.tbc", -1, TSR_E_INVALID_ARG, 0, unknown}}) {
        SCOPED_TRACE(c.capture + " declared " + std::to_string(c.standard));
        tsr_video_params params{};
        params.standard = c.standard;
        VideoPtr video;
        ASSERT_EQ(open(video, c.capture, &params), c.status) << tsr_last_error();
        if (c.status == TSR_OK)
            EXPECT_EQ(info(video).standard, c.resulting);
        else
            EXPECT_EQ(tsr_last_error(), c.message);
    }
    tsr_video_params secam{};
    secam.standard = TSR_STD_SECAM;
    VideoPtr video;
    ASSERT_EQ(open(video, "pal.tbc", &secam), TSR_OK);
    // Re-declaring changes the subcarrier frequency as well as the standard's label.
    EXPECT_EQ(info(video).fsc, 4286000.0);
}

TEST_F(VideoOpen, SecamRedeclarationOfCvbsCaptures) {
    tsr::test::writeSamples(dir / "cap.cvbs", std::vector<uint16_t>(kPalField * 2, 16384));
    tsr_video_params params = cvbsParams(TSR_STD_SECAM);
    // SECAM has no locked subcarrier here: the flag is requested, yet the source must report false
    // below.
    params.subcarrier_locked = 1;
    VideoPtr video;
    ASSERT_EQ(open(video, "cap.cvbs", &params), TSR_OK) << tsr_last_error();
    tsr_video_info i = info(video);
    EXPECT_EQ(i.standard, TSR_STD_SECAM);
    EXPECT_EQ(i.fsc, 4286000.0);
    // SECAM keeps the PAL sampling lattice, so the frame size stays that of PAL even though the
    // subcarrier differs.
    EXPECT_EQ(i.samples_per_frame, 709379);
    EXPECT_EQ(video->primary.source->parameters().system, tsr::metadata::VideoSystem::SECAM);
    EXPECT_FALSE(video->primary.source->parameters().isSubcarrierLocked);

    tsr::test::writeCvbsSidecar(dir / "cap.meta", tsr::test::CvbsSidecar{});
    ASSERT_EQ(open(video, "cap.cvbs", &params), TSR_OK) << tsr_last_error();
    // A sidecar normally overrides the declared standard. SECAM is the exception, and it stands as
    // long as the sidecar's preset is the 625-line PAL lattice.
    EXPECT_EQ(info(video).standard, TSR_STD_SECAM);

    tsr::test::CvbsSidecar ntsc;
    ntsc.preset = "NTSC";
    std::filesystem::remove(dir / "cap.meta");
    tsr::test::writeCvbsSidecar(dir / "cap.meta", ntsc);
    // An NTSC preset has the wrong lattice, so the same parameters now fail and the helper leaves
    // video empty.
    ASSERT_EQ(open(video, "cap.cvbs", &params), TSR_E_INVALID_ARG);
    EXPECT_STREQ(tsr_last_error(), "tsr_video_open_composite: CVBS open: a SECAM re-declaration requires the sidecar's preset to be the "
                                   "625-line PAL lattice");
}

TEST_F(VideoOpen, CvbsYcPairAndExtras) {
    tsr::test::writeSamples(dir / "y.cvbs", std::vector<uint16_t>(kPalField * 4, 16384));
    tsr::test::writeSamples(dir / "c.cvbs", std::vector<uint16_t>(kPalField * 4, 32768));
    // Only the luma file gets a sidecar. The chroma file is opened with the same description,
    // which is why its alignment must match below.
    tsr::test::writeCvbsSidecar(dir / "y.meta", tsr::test::CvbsSidecar{});
    tsr_video* raw = nullptr;
    ASSERT_EQ(tsr_video_open_yc(file("y.cvbs").c_str(), file("c.cvbs").c_str(), nullptr, nullptr, &raw), TSR_OK)
        << tsr_last_error();
    VideoPtr video(raw);
    ASSERT_TRUE(video->chroma);
    EXPECT_TRUE(video->chroma.isCvbs);
    EXPECT_EQ(video->chroma.source->horizontalAlignment(), video->primary.source->horizontalAlignment());
    // The file stores chroma centred on 32768, and the source moves it down by 16384. A stored
    // 32768 therefore reads as 16384, the PAL blanking level.
    EXPECT_EQ(video->chroma.source->getVideoField(1, 1, 1)[0], 16384);  // chroma sits on blanking
    EXPECT_EQ(info(video).frame_count, 2);

    ASSERT_EQ(tsr_video_add_extra_source_composite(video.get(), file("y.cvbs").c_str(), nullptr), TSR_OK)
        << tsr_last_error();
    ASSERT_EQ(tsr_video_add_extra_source_yc(video.get(), file("y.cvbs").c_str(), file("c.cvbs").c_str(), nullptr),
              TSR_OK)
        << tsr_last_error();
    // Both calls add a luma or composite source to extras, but only the Y/C call adds a chroma
    // source, so the two lists have different lengths.
    EXPECT_EQ(video->extras.size(), 2u);
    EXPECT_EQ(video->extraChroma.size(), 1u);
}

TEST_F(VideoOpen, TbcYcPairSharesTheLumaSidecar) {
    tsr::test::writeTbcCapture(dir / "y.tbc", TbcGeometry{});
    // The chroma file has samples but no sidecar of its own. Its four fields match the two frames
    // of the default geometry.
    tsr::test::writeSamples(dir / "y_chroma.tbc", std::vector<uint16_t>(kPalField * 4, 32768));
    tsr_video* raw = nullptr;
    ASSERT_EQ(tsr_video_open_yc(file("y.tbc").c_str(), file("y_chroma.tbc").c_str(), nullptr, nullptr, &raw), TSR_OK)
        << tsr_last_error();
    VideoPtr video(raw);
    EXPECT_FALSE(video->chroma.isCvbs);
    // The count of 4 shows that the chroma side received a full field list from the luma sidecar.
    EXPECT_EQ(video->chroma.metadata->getNumberOfFields(), 4);
}

}  // namespace
