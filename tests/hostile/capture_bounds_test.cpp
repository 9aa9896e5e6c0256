/*
 * Checks which capture geometries the open accepts, and that a refusal names the value and the
 * accepted range. Each table row alters a default PAL geometry, writes a capture with it and
 * compares status and whole message. Rows with bad metadata mostly have an empty sample file and
 * still expect the metadata error, so metadata must be judged before the file size. Two more tests
 * cover a sample file shorter than one field and a raw capture with its own sidecar.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "geometries.h"
#include "test_support.h"
#include "video_fixtures.h"

namespace {

using tsr::test::TbcGeometry;

const std::string kOpen = "tsr_video_open_composite: ";

struct Case {
    std::string name;
    // Applied to a fresh default geometry, which is PAL, so a row states only what differs from
    // that.
    std::function<void(TbcGeometry&)> change;
    int32_t fieldsInFile;  // whole fields written to the .tbc
    tsr_status status;
    // Compared only when the status is a refusal; accepted rows leave it empty.
    std::string message;
};

std::vector<Case> cases() {
    // Returns its argument unchanged; it only labels rows and sets nothing on the geometry.
    const auto pal = [](std::function<void(TbcGeometry&)> f) { return f; };
    // The accepted rates lie 1 % either side of nominal: 17734475 Hz gives 17557130 to 17911820
    // for PAL. When both field sizes are out of range, as with 32767 x 16384, the width is the one
    // reported.
    return {
        {"sample rate 1e11", pal([](auto& g) { g.sampleRate = 1e11; }), 0, TSR_E_METADATA_CORRUPT,
         kOpen + "sampleRate 1e+11 Hz is not a 4fsc rate of PAL (accepted 17557130 to 17911820 Hz)"},
        {"sample rate past the largest double", pal([](auto& g) { g.sampleRate = 1.7976931348623157e308; }), 0,
         TSR_E_METADATA_CORRUPT,
         kOpen + "sampleRate 1.79769e+308 Hz is not a 4fsc rate of PAL (accepted 17557130 to 17911820 Hz)"},
        {"sample rate 0", pal([](auto& g) { g.sampleRate = 0; }), 0, TSR_E_METADATA_CORRUPT,
         kOpen + "sampleRate 0 Hz is not a 4fsc rate of PAL (accepted 17557130 to 17911820 Hz)"},
        {"NTSC at the PAL rate",
         [](auto& g) {
             // The whole geometry is replaced first; in the other order this assignment would
             // overwrite the rate set below.
             g = tsr::test::ntscGeometry();
             g.sampleRate = 17734475.0;
         },
         0, TSR_E_METADATA_CORRUPT,
         kOpen + "sampleRate 17734500 Hz is not a 4fsc rate of NTSC (accepted 14175000 to 14461364 Hz)"},
        {"SECAM at its own subcarrier",
         [](auto& g) {
             g.system = "SECAM";
             // 17144000 Hz lies below the range accepted for PAL, so this row opens only if SECAM
             // is measured against its own subcarrier. The field size remains that of PAL.
             g.sampleRate = 4 * 4286000.0;
         },
         4, TSR_OK, ""},
        {"field 32767 x 16384", pal([](auto& g) { g.fieldWidth = 32767, g.fieldHeight = 16384; }), 0,
         TSR_E_METADATA_CORRUPT,
         kOpen + "fieldWidth 32767 is outside 1 to 2270 samples (at most 2 times the nominal 1135 of PAL)"},
        {"field width 0", pal([](auto& g) { g.fieldWidth = 0; }), 0, TSR_E_METADATA_CORRUPT,
         kOpen + "fieldWidth 0 is outside 1 to 2270 samples (at most 2 times the nominal 1135 of PAL)"},
        {"field height 4096", pal([](auto& g) { g.fieldHeight = 4096; }), 0, TSR_E_METADATA_CORRUPT,
         kOpen + "fieldHeight 4096 does not suit PAL (accepted 1 to 626 lines; its fields have nominally 313)"},
        {"PAL-M on PAL fields",
         pal([](auto& g) {
             g.system = "PAL-M";
             // A rate that fits PAL-M, so that the 313 lines left over from PAL are what gets
             // refused.
             g.sampleRate = 14302447.552447554;
         }),
         0, TSR_E_METADATA_CORRUPT,
         kOpen + "fieldHeight 313 does not suit PAL_M (accepted 1 to 288 lines; its fields have nominally 263)"},
        {"NTSC on PAL fields", [](auto& g) { g.system = "NTSC"; }, 0, TSR_E_METADATA_CORRUPT,
         kOpen + "fieldHeight 313 does not suit NTSC (accepted 1 to 288 lines; its fields have nominally 263)"},
        {"black above white", pal([](auto& g) { g.black = 54016, g.white = 16384; }), 0, TSR_E_METADATA_CORRUPT,
         kOpen + "black16bIre 54016 is not below white16bIre 16384"},
        {"black equal to white", pal([](auto& g) { g.black = 30000, g.white = 30000; }), 0, TSR_E_METADATA_CORRUPT,
         kOpen + "black16bIre 30000 is not below white16bIre 30000"},
        {"negative black", pal([](auto& g) { g.black = -5; }), 0, TSR_E_METADATA_CORRUPT,
         kOpen + "black16bIre -5 is outside 0 to 65535"},
        {"white past 16 bits", pal([](auto& g) { g.white = 70000; }), 0, TSR_E_METADATA_CORRUPT,
         kOpen + "white16bIre 70000 is outside 0 to 65535"},
        {"empty .tbc for two claimed frames", pal([](auto&) {}), 0, TSR_E_IO,
         kOpen + "the sample file holds no complete field (0 bytes; one field takes 710510 bytes)"},
        {"nominal PAL", pal([](auto&) {}), 4, TSR_OK, ""},
        {"widest accepted PAL field", pal([](auto& g) { g.fieldWidth = 2270, g.fieldHeight = 626; }), 1, TSR_OK, ""},
        {"nominal NTSC", [](auto& g) { g = tsr::test::ntscGeometry(); }, 2, TSR_OK, ""},
    };
}

TEST(CaptureBounds, EachBoundRefusesWithTheValueAndTheAcceptedRange) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        tsr::test::TempDir dir;
        TbcGeometry g;
        c.change(g);
        // Writes only the given number of whole fields. The sidecar may claim more: the widest PAL
        // row opens with a single field in its file.
        tsr::test::writeTbcCapture(dir / "cap.tbc", g, c.fieldsInFile);
        // Without this a message left by an earlier case could be taken for the one of this open.
        tsr_clear_last_error();
        tsr_video* video = nullptr;
        EXPECT_EQ(tsr_video_open_composite((dir / "cap.tbc").c_str(), nullptr, nullptr, &video), c.status)
            << tsr_last_error();
        tsr::test::VideoPtr owned(video);
        // The status was checked without stopping, so a case with the wrong status still reports
        // its message too.
        if (c.status != TSR_OK) {
            EXPECT_EQ(tsr_last_error(), c.message);
        }
    }
}

TEST(CaptureBounds, ATbcShorterThanOneFieldIsRefused) {
    tsr::test::TempDir dir;
    tsr::test::writeTbcCapture(dir / "cap.tbc", TbcGeometry{}, 0);
    // Replaces the samples but keeps the sidecar, so it has to follow writeTbcCapture. 1000
    // samples are 2000 bytes, while one field takes 1135 * 313 * 2 = 710510. The metadata is sound
    // here, hence an I/O error and not a metadata one.
    tsr::test::writeSamples(dir / "cap.tbc", std::vector<uint16_t>(1000, 16384));
    tsr_video* video = nullptr;
    EXPECT_EQ(tsr_video_open_composite((dir / "cap.tbc").c_str(), nullptr, nullptr, &video), TSR_E_IO);
    EXPECT_EQ(tsr_last_error(), kOpen + "the sample file holds no complete field (2000 bytes; one field takes 710510 bytes)");
    EXPECT_EQ(video, nullptr);
}

TEST(CaptureBounds, ARawCaptureWhoseSidecarBlackLevelIsNotBelowWhiteIsRefused) {
    tsr::test::TempDir dir;
    // Two whole PAL fields, so the size of the sample file gives no reason to refuse.
    tsr::test::writeSamples(dir / "cap.cvbs", std::vector<uint16_t>(1135 * 313 * 2, 16384));
    tsr::test::CvbsSidecar sidecar;
    // The highest 16-bit value passes the range check on its own and fails only against white,
    // which the sidecar leaves at 54016.
    sidecar.blackLevel = 65535;
    tsr::test::writeCvbsSidecar(dir / "cap.meta", sidecar);
    tsr_video* video = nullptr;
    EXPECT_EQ(tsr_video_open_composite((dir / "cap.cvbs").c_str(), nullptr, nullptr, &video), TSR_E_METADATA_CORRUPT);
    EXPECT_EQ(tsr_last_error(), kOpen + "black16bIre 65535 is not below white16bIre 54016");
}

}  // namespace
