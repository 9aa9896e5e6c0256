/*
 * Feeds the capture-opening calls missing, malformed and contradictory input and checks the exact
 * status and last-error text of each failure. Most situations are rows of one table: a row
 * prepares files in a fresh temporary directory, opens them through a callable and states what
 * must come back. Small factories build those callables and the expected messages, because paths
 * are known only once the directory exists. Two further tests cover null arguments and extra
 * sources that fail on an open handle. The messages are compared in full, so rewording one in the
 * library means changing it here as well.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "video_fixtures.h"

namespace {

using tsr::test::TbcGeometry;

// Samples in one field, as width times lines: 1135 · 313 = 355255 for PAL and 910 · 263 = 239330
// for NTSC. A sample is 16 bits wide, so the file is twice that many bytes per field. Two fields
// make a frame.
constexpr size_t kPalField = 1135 * 313;
constexpr size_t kNtscField = 910 * 263;

std::string str(const std::filesystem::path& path) { return path.string(); }

// One row of the table. setup and open run in that order on the same directory, and message is a
// function because some texts end in a path inside it.
struct Case {
    std::string name;
    std::function<void(const tsr::test::TempDir&)> setup;
    std::function<tsr_status(const tsr::test::TempDir&, tsr_video**)> open;
    tsr_status status;
    std::function<std::string(const tsr::test::TempDir&)> message;
};

// The value initialisation leaves the remaining members at zero. A standard or encoding of 0 is
// refused as unset, so the rows can use 0 to leave one undeclared. The arguments are plain
// integers so that rows can also pass values outside the enumerations, such as 4, 7 or -1.
tsr_video_params params(int32_t standard, int32_t encoding, int32_t signalState) {
    tsr_video_params p{};
    p.standard = standard;
    p.encoding = encoding;
    p.signal_state = signalState;
    return p;
}

// Opens dir/name as a composite capture with the given declarations.
auto composite(const std::string& name, std::optional<tsr_video_params> declared = std::nullopt,
               std::optional<std::string> sidecar = std::nullopt) {
    // Captures by value, since the lambda is stored in the table and outlives the arguments of
    // this function.
    return [=](const tsr::test::TempDir& dir, tsr_video** out) {
        // Kept in a named string because the pointer passed below must stay valid during the call.
        // Without an explicit sidecar the call gets null, and the library then looks beside the
        // capture, as the rows with cap.tbc.json and cap.meta rely on.
        const std::string sidecarPath = sidecar ? str(dir / *sidecar) : "";
        return tsr_video_open_composite(str(dir / name).c_str(), sidecar ? sidecarPath.c_str() : nullptr,
                                        declared ? &*declared : nullptr, out);
    };
}

// The Y/C counterpart of composite. It passes no sidecar path, so any metadata comes from files
// beside the captures or from declared.
auto yc(const std::string& luma, const std::string& chroma, std::optional<tsr_video_params> declared = std::nullopt) {
    return [=](const tsr::test::TempDir& dir, tsr_video** out) {
        return tsr_video_open_yc(str(dir / luma).c_str(), str(dir / chroma).c_str(), nullptr,
                                 declared ? &*declared : nullptr, out);
    };
}

// For messages that contain no path; the directory argument is there only to fit Case::message.
auto text(const std::string& message) {
    return [=](const tsr::test::TempDir&) { return message; };
}

// message + the path of dir/name
auto withPath(const std::string& message, const std::string& name) {
    // The file need not exist: only its path is put into the text.
    return [=](const tsr::test::TempDir& dir) { return message + str(dir / name); };
}

// Writes whole PAL fields of one constant value and no sidecar. That is enough for checks on
// existence, length and metadata, which don't depend on picture content. With fields = 2 the file
// holds one frame, 710510 samples.
void palCvbs(const tsr::test::TempDir& dir, const std::string& name, size_t fields) {
    tsr::test::writeSamples(dir / name, std::vector<uint16_t>(kPalField * fields, 16384));
}

const std::string kOpen = "tsr_video_open_composite: ";
// A declaration the library accepts for a raw PAL capture. The rows with bad declarations each
// spoil one of its three values and keep the other two acceptable, so the message must name the
// spoiled one.
const tsr_video_params kPal = params(TSR_STD_PAL, 2, 1);

// Built when the test runs, after kOpen and kPal have been initialised. Rows are independent of
// each other and may be reordered.
std::vector<Case> cases() {
    return {
        {"missing capture", [](auto&) {}, composite("none.tbc"), TSR_E_FILE_NOT_FOUND,
         withPath(kOpen + "file does not exist: ", "none.tbc")},
        {"directory as capture", [](auto& d) { std::filesystem::create_directory(d / "dir.tbc"); },
         composite("dir.tbc", kPal), TSR_E_IO, withPath(kOpen + "capture is not a regular file: ", "dir.tbc")},
        {"fifo as capture", [](auto& d) { mkfifo(str(d / "pipe.cvbs").c_str(), 0600); }, composite("pipe.cvbs", kPal),
         TSR_E_IO, withPath(kOpen + "capture is not a regular file: ", "pipe.cvbs")},
        {"missing explicit sidecar", [](auto& d) { palCvbs(d, "cap.tbc", 2); },
         composite("cap.tbc", std::nullopt, "cap.json"), TSR_E_FILE_NOT_FOUND,
         withPath(kOpen + "sidecar file does not exist: ", "cap.json")},
        {"directory as sidecar",
         [](auto& d) {
             // The capture itself is good, so the failure can only come from the sidecar. A JSON
             // sidecar's name is the full capture name plus .json, and a directory of that name
             // must be reported, not passed over as if no sidecar were there.
             palCvbs(d, "cap.tbc", 2);
             std::filesystem::create_directory(d / "cap.tbc.json");
         },
         composite("cap.tbc"), TSR_E_IO, withPath(kOpen + "sidecar is not a regular file: ", "cap.tbc.json")},
        {"json sidecar that is not JSON",
         [](auto& d) {
             palCvbs(d, "cap.tbc", 2);
             // The parser stops at the first byte, since a sidecar has to begin with an opening
             // brace.
             tsr::test::writeText(d / "cap.tbc.json", "hello");
         },
         composite("cap.tbc"), TSR_E_METADATA_CORRUPT, text(kOpen + "Parsing JSON file failed: expected { at byte 1")},
        {"json sidecar without a field size",
         [](auto& d) {
             // Only the width is spoiled. The accepted range ends at 2270, twice the nominal 1135,
             // so 0 falls just below its lower end of 1.
             TbcGeometry g;
             g.fieldWidth = 0;
             palCvbs(d, "cap.tbc", 2);
             tsr::test::writeText(d / "cap.tbc.json", tsr::test::tbcJson(g));
         },
         composite("cap.tbc"), TSR_E_METADATA_CORRUPT, text(kOpen + "fieldWidth 0 is outside 1 to 2270 samples (at most 2 times the nominal 1135 of PAL)")},
        {"meta sidecar that is not SQLite",
         [](auto& d) {
             // A .meta sidecar replaces the capture's extension: cap.cvbs goes with cap.meta.
             palCvbs(d, "cap.cvbs", 2);
             // The text is no database, so no version can be read from it, and the message shows
             // -1 in its place.
             tsr::test::writeText(d / "cap.meta", "{\"not\": \"sqlite\"}");
         },
         composite("cap.cvbs"), TSR_E_METADATA_CORRUPT,
         [](auto& d) { return kOpen + "CVBS metadata: user_version = -1 (expected 7 to 10) in " + str(d / "cap.meta"); }},
        {"meta sidecar declaring SECAM",
         [](auto& d) {
             // A well-formed sidecar in which only the preset is changed, so the file passes the
             // version check and fails on the standard.
             palCvbs(d, "cap.cvbs", 2);
             tsr::test::CvbsSidecar s;
             s.preset = "SECAM";
             tsr::test::writeCvbsSidecar(d / "cap.meta", s);
         },
         composite("cap.cvbs"), TSR_E_METADATA_CORRUPT, text(kOpen + "CVBS metadata: unknown video standard preset 'SECAM'")},
        {"cvbs without sidecar or params", [](auto& d) { palCvbs(d, "cap.cvbs", 2); }, composite("cap.cvbs"),
         TSR_E_METADATA_MISSING, text(kOpen + "CVBS open: no metadata sidecar and no tsr_video_params_t override")},
        {"cvbs standard unset", [](auto& d) { palCvbs(d, "cap.cvbs", 2); }, composite("cap.cvbs", params(0, 2, 1)),
         TSR_E_INVALID_ARG, text(kOpen + "CVBS open: tsr_video_params_t.standard unset or unknown")},
        {"cvbs standard 4", [](auto& d) { palCvbs(d, "cap.cvbs", 2); }, composite("cap.cvbs", params(4, 2, 1)),
         TSR_E_INVALID_ARG, text(kOpen + "CVBS open: tsr_video_params_t.standard unset or unknown")},
        {"cvbs encoding 0", [](auto& d) { palCvbs(d, "cap.cvbs", 2); }, composite("cap.cvbs", params(2, 0, 1)),
         TSR_E_INVALID_ARG, text(kOpen + "CVBS open: tsr_video_params_t.encoding unset or unknown")},
        {"cvbs encoding 7", [](auto& d) { palCvbs(d, "cap.cvbs", 2); }, composite("cap.cvbs", params(2, 7, 1)),
         TSR_E_INVALID_ARG, text(kOpen + "CVBS open: tsr_video_params_t.encoding unset or unknown")},
        {"cvbs signal state 7", [](auto& d) { palCvbs(d, "cap.cvbs", 2); }, composite("cap.cvbs", params(2, 2, 7)),
         TSR_E_INVALID_ARG, text(kOpen + "CVBS open: tsr_video_params_t.signal_state unset or unknown")},
        {"cvbs signal state -1", [](auto& d) { palCvbs(d, "cap.cvbs", 2); }, composite("cap.cvbs", params(2, 2, -1)),
         TSR_E_INVALID_ARG, text(kOpen + "CVBS open: tsr_video_params_t.signal_state unset or unknown")},
        {"cvbs shorter than a field",
         [](auto& d) { tsr::test::writeSamples(d / "cap.cvbs", std::vector<uint16_t>(kPalField - 1, 16384)); },
         composite("cap.cvbs", kPal), TSR_E_IO, text(kOpen + "file holds no whole field")},
        {"empty cvbs", [](auto& d) { tsr::test::writeSamples(d / "cap.cvbs", {}); }, composite("cap.cvbs", kPal),
         TSR_E_IO, text(kOpen + "file is empty, or the standard implies a zero-length field")},
        {"y/c chroma missing", [](auto& d) { palCvbs(d, "y.cvbs", 4); }, yc("y.cvbs", "c.cvbs", kPal),
         TSR_E_FILE_NOT_FOUND, text("tsr_video_open_yc: luma/chroma file does not exist")},
        {"y/c of different lengths",
         [](auto& d) {
             // 4 fields against 2 are 2 frames against 1. Both files open on their own; only the
             // comparison fails.
             palCvbs(d, "y.cvbs", 4);
             palCvbs(d, "c.cvbs", 2);
         },
         yc("y.cvbs", "c.cvbs", kPal), TSR_E_FORMAT_UNSUPPORTED,
         text("tsr_video_open_yc: luma and chroma have different frame counts")},
        {"ntsc y/c of different lengths",
         [](auto& d) {
             // The same mismatch with NTSC field sizes, so the lengths are shown to be counted in
             // fields of the declared standard.
             tsr::test::writeSamples(d / "y.cvbs", std::vector<uint16_t>(kNtscField * 4, 15360));
             tsr::test::writeSamples(d / "c.cvbs", std::vector<uint16_t>(kNtscField * 2, 32768));
         },
         yc("y.cvbs", "c.cvbs", params(TSR_STD_NTSC, 2, 1)), TSR_E_FORMAT_UNSUPPORTED,
         text("tsr_video_open_yc: luma and chroma have different frame counts")},
        {"tbc y/c with a short chroma file",
         [](auto& d) {
             // The chroma file has samples but no sidecar of its own, and the open has no
             // declarations. The expected failure is still the frame count, not missing metadata.
             tsr::test::writeTbcCapture(d / "y.tbc", TbcGeometry{});
             palCvbs(d, "c.tbc", 2);
         },
         yc("y.tbc", "c.tbc"), TSR_E_FORMAT_UNSUPPORTED,
         text("tsr_video_open_yc: luma and chroma have different frame counts")},
        {"tbc y/c of different widths",
         [](auto& d) {
             tsr::test::writeTbcCapture(d / "y.tbc", TbcGeometry{});
             // Both captures are complete and differ only in field width, so the mismatch must be
             // reported as one of dimensions.
             TbcGeometry narrow;
             narrow.fieldWidth = 1100;
             tsr::test::writeTbcCapture(d / "c.tbc", narrow);
         },
         yc("y.tbc", "c.tbc"), TSR_E_FORMAT_UNSUPPORTED,
         text("tsr_video_open_yc: luma and chroma have mismatched dimensions")},
        {"y/c with an unreadable chroma file",
         [](auto& d) {
             // The luma file is good, so the error must come from opening the chroma file; the
             // "(chroma)" in the prefix tells the caller which of the two failed.
             palCvbs(d, "y.cvbs", 4);
             tsr::test::writeSamples(d / "c.cvbs", {});
         },
         yc("y.cvbs", "c.cvbs", kPal), TSR_E_IO,
         text("tsr_video_open_yc (chroma): file is empty, or the standard implies a zero-length field")},
    };
}

TEST(VideoBadInput, EachFailureHasItsStatusAndMessage) {
    for (const Case& c : cases()) {
        // Adds the row's name to any failure below, which would otherwise give only the shared
        // line.
        SCOPED_TRACE(c.name);
        // A new directory for each row: many rows reuse the name cap.cvbs, and a sidecar left by
        // an earlier row would change what a later one opens.
        tsr::test::TempDir dir;
        c.setup(dir);
        // Keeps a message left by an earlier row from passing as this one's.
        tsr_clear_last_error();
        // A non-null dummy, never dereferenced. A failed open has to overwrite it with null, which
        // the last check could not show if it started as null.
        tsr_video* out = reinterpret_cast<tsr_video*>(&dir);
        EXPECT_EQ(c.open(dir, &out), c.status);
        EXPECT_EQ(tsr_last_error(), c.message(dir));
        EXPECT_EQ(out, nullptr);
    }
}

TEST(VideoBadInput, NullArguments) {
    tsr::test::TempDir dir;
    palCvbs(dir, "cap.cvbs", 2);
    const std::string path = str(dir / "cap.cvbs");
    tsr_video* video = nullptr;
    // The capture has no sidecar, so it needs kPal to open. This success also shows that a null
    // sidecar is allowed and is not what the calls below are refused for.
    ASSERT_EQ(tsr_video_open_composite(path.c_str(), nullptr, &kPal, &video), TSR_OK) << tsr_last_error();
    // The calls below use this owner and not video, because some of them pass &video as the output
    // and a failed open may reset it.
    tsr::test::VideoPtr owned(video);
    tsr_video_info info{};
    int32_t value = 0;
    // Each call leaves out one required pointer and gives valid values for the other required
    // ones. The name is the prefix expected in the message.
    const std::vector<std::pair<std::string, std::function<tsr_status()>>> calls = {
        {"tsr_video_open_composite", [&] { return tsr_video_open_composite(nullptr, nullptr, nullptr, &video); }},
        {"tsr_video_open_composite", [&] { return tsr_video_open_composite(path.c_str(), nullptr, nullptr, nullptr); }},
        {"tsr_video_open_yc", [&] { return tsr_video_open_yc(path.c_str(), nullptr, nullptr, nullptr, &video); }},
        {"tsr_video_open_yc", [&] { return tsr_video_open_yc(nullptr, path.c_str(), nullptr, nullptr, &video); }},
        {"tsr_video_open_yc", [&] { return tsr_video_open_yc(path.c_str(), path.c_str(), nullptr, nullptr, nullptr); }},
        {"tsr_video_add_extra_source_composite",
         [&] { return tsr_video_add_extra_source_composite(nullptr, path.c_str(), nullptr); }},
        {"tsr_video_add_extra_source_composite",
         [&] { return tsr_video_add_extra_source_composite(owned.get(), nullptr, nullptr); }},
        {"tsr_video_add_extra_source_yc",
         [&] { return tsr_video_add_extra_source_yc(owned.get(), path.c_str(), nullptr, nullptr); }},
        {"tsr_video_get_info", [&] { return tsr_video_get_info(nullptr, &info); }},
        {"tsr_video_get_info", [&] { return tsr_video_get_info(owned.get(), nullptr); }},
        {"tsr_video_frame_line_to_signal_line", [&] { return tsr_video_frame_line_to_signal_line(owned.get(), 0, nullptr); }},
        {"tsr_video_signal_line_to_frame_line", [&] { return tsr_video_signal_line_to_frame_line(nullptr, 1, &value); }},
        {"tsr_video_standard_sample_to_row_sample",
         [&] { return tsr_video_standard_sample_to_row_sample(owned.get(), 0, nullptr); }},
        {"tsr_video_row_sample_to_standard_sample",
         [&] { return tsr_video_row_sample_to_standard_sample(nullptr, 0, &value); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), TSR_E_INVALID_ARG) << name;
        EXPECT_EQ(tsr_last_error(), name + ": null argument");
    }
    // Freeing null must do nothing, so callers can release a handle whose open failed.
    tsr_video_free(nullptr);
}

TEST(VideoBadInput, ExtrasThatFailLeaveTheHandleAsItWas) {
    tsr::test::TempDir dir;
    palCvbs(dir, "cap.cvbs", 2);
    tsr_video* video = nullptr;
    ASSERT_EQ(tsr_video_open_composite(str(dir / "cap.cvbs").c_str(), nullptr, &kPal, &video), TSR_OK);
    tsr::test::VideoPtr owned(video);
    EXPECT_EQ(tsr_video_add_extra_source_composite(video, str(dir / "none.cvbs").c_str(), nullptr),
              TSR_E_FILE_NOT_FOUND);
    // The prefix names the extra-source call, although the wording after it is the same as for a
    // plain open.
    EXPECT_EQ(tsr_last_error(), "tsr_video_add_extra_source_composite: file does not exist: " + str(dir / "none.cvbs"));
    // Extras are opened without declarations, so a sidecar-less raw capture cannot be one.
    EXPECT_EQ(tsr_video_add_extra_source_composite(video, str(dir / "cap.cvbs").c_str(), nullptr),
              TSR_E_METADATA_MISSING);
    // The luma file exists and the chroma file does not; the message covers both and gives no
    // path.
    EXPECT_EQ(tsr_video_add_extra_source_yc(video, str(dir / "cap.cvbs").c_str(), str(dir / "none").c_str(), nullptr),
              TSR_E_FILE_NOT_FOUND);
    EXPECT_EQ(tsr_last_error(), std::string("tsr_video_add_extra_source_yc: luma/chroma file does not exist"));
    // The handle must still answer after three refused extras.
    tsr_video_info info{};
    EXPECT_EQ(tsr_video_get_info(video, &info), TSR_OK);
}

}  // namespace
