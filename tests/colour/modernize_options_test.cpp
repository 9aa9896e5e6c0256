// modernize_chromaticity in the real core: output formats and properties, and every creation and
// per-frame error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "colour_clips.h"

namespace tsr::test {
namespace {

using ArgSetter = std::function<void(Args&)>;

// One conversion with the output format and property codes it must give. The codes stand in the
// order matrix, transfer, primaries, so 9, 16, 9 means _Matrix 9, _Transfer 16 and _Primaries 9.
struct FormatCase {
    const char* name;
    Format input;
    ArgSetter args;
    Format output;
    int64_t matrix, transfer, primaries;
};

TEST(ModernizeChromaticity, OutputFormatAndPropertiesFollowTheChoice) {
    // The rows pin down how choices combine. An explicit argument beats the preset (the PQ preset
    // with hlg gives transfer 18), and preset names ignore case. The BT.2020 SDR curve is written
    // as 14 in the 8-bit and 10-bit rows but as 15 in the 16-bit and float rows. An RGB matrix
    // turns the output into RGB, and a 4:2:0 input then comes out at full chroma resolution, as
    // srgb_from_420 shows.
    const FormatCase cases[] = {
        {"hdtv", kYuv444Ps, [](Args& a) { a.set("output_preset", "hdtv"); }, kYuv444Ps, 1, 1, 1},
        {"pq_420_8bit", kYuv420P8, [](Args& a) { a.set("output_preset", "BT2100-Pq"); }, kYuv420P8, 9, 16, 9},
        {"pq_preset_hlg_transfer", kYuv444Ps,
         [](Args& a) { a.set("output_preset", "bt2100-PQ").set("transfer_s", "hlg"); }, kYuv444Ps, 9, 18, 9},
        {"hlg", kYuv444Ps, [](Args& a) { a.set("output_preset", "bt2100-hlg"); }, kYuv444Ps, 9, 18, 9},
        {"sdr2020_10bit", kYuv422P10, [](Args& a) { a.set("output_preset", "bt2020-sdr"); }, kYuv422P10, 9, 14, 9},
        {"sdr2020_16bit", kYuv444P16, [](Args& a) { a.set("output_preset", "uhdtv").set("transfer_s", "1886"); },
         kYuv444P16, 9, 15, 9},
        {"srgb", kYuv444Ps, [](Args& a) { a.set("output_preset", "srgb"); }, kRgbS, 0, 13, 1},
        {"srgb_from_420", kYuv420Ps, [](Args& a) { a.set("output_preset", "iec-61966-2-1"); }, kRgbS, 0, 13, 1},
        {"rgb_in_rgb_out", kRgb24, [](Args& a) { a.set("primaries_s", "709").set("transfer_s", "linear"); }, kRgb24,
         0, 8, 1},
        {"2020cl_alone", kYuv444Ps, [](Args& a) { a.set("matrix_s", "2020cl"); }, kYuv444Ps, 10, 15, 9},
        {"2020cl_8bit", kYuv444P8, [](Args& a) { a.set("matrix_s", "2020cl"); }, kYuv444P8, 10, 14, 9},
        {"chromacl_p3", kYuv444Ps, [](Args& a) { a.set("matrix_s", "chromacl").set("primaries_s", "p3d65"); },
         kYuv444Ps, 13, 1, 12},
        {"p3dci", kYuv444P16,
         [](Args& a) { a.set("primaries_s", "st431-2").set("transfer_s", "gamma24").set("matrix_s", "709"); },
         kYuv444P16, 1, 1, 11},
        {"xyz", kYuv444Ps, [](Args& a) { a.set("primaries_s", "st428").set("transfer_s", "linear").set("matrix_s", "rgb"); },
         kRgbS, 0, 8, 10},
    };
    VsCore host;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy matters: _ChromaLocation is appended below and must not end up in the shared
        // constants.
        Props props = c.input.family == cfRGB ? kPalRgbProps : kPalProps;
        // Set on every input, also RGB and 4:4:4, so that the last check can prove both that the
        // property is kept and that it is removed.
        props.emplace_back("_ChromaLocation", 0);
        // Colours are given in the units of the input format: code values for integers, and for
        // float YUV a luma of 0 to 1 with chroma centred on zero. The converted pixel values are
        // not checked here.
        const std::vector<double> colour = c.input.family == cfRGB ? std::vector<double>{100, 120, 140}
                                           : c.input.sampleType == stFloat ? std::vector<double>{0.5, 0.1, -0.1}
                                                                           : std::vector<double>{100, 130, 120};
        const Clip input = colourClip(host, c.input, colour, props);
        const Result result = applyTo(host, "modernize_chromaticity", input, c.args);
        // ASSERT leaves the test function, so a row that fails here ends the whole table; going on
        // would read the format of a clip that does not exist.
        ASSERT_EQ(result.error, "");
        // The output format is fixed at creation and can be read without rendering, while the
        // colour properties are read from a rendered frame.
        const VSVideoFormat& f = result.clip.info().format;
        EXPECT_EQ(f.colorFamily, c.output.family);
        EXPECT_EQ(f.sampleType, c.output.sampleType);
        EXPECT_EQ(f.bitsPerSample, c.output.bits);
        EXPECT_EQ(f.subSamplingW, c.output.ssW);
        EXPECT_EQ(f.subSamplingH, c.output.ssH);
        const Frame frame = result.clip.frame(0);
        ASSERT_TRUE(frame.ok()) << frame.error();
        EXPECT_EQ(frame.integer("_Matrix"), c.matrix);
        EXPECT_EQ(frame.integer("_Transfer"), c.transfer);
        EXPECT_EQ(frame.integer("_Primaries"), c.primaries);
        const bool yuv = c.output.family == cfYUV;
        if (!(yuv && (c.input.ssW || c.input.ssH))) {  // resize writes its own range properties
            // The two range properties count in opposite directions: limited is _ColorRange 1 but
            // _Range 0. YUV output is therefore expected as 1 and 0, and RGB output, which is full
            // range, as 0 and 1.
            EXPECT_EQ(frame.integer("_ColorRange"), yuv ? 1 : 0);
            EXPECT_EQ(frame.integer("_Range"), yuv ? 0 : 1);
        }
        // The chroma siting stays only where the chroma was resampled around the filter.
        EXPECT_EQ(frame.has("_ChromaLocation"), yuv && (c.input.ssW || c.input.ssH));
    }
}

// The message is stored without the filter name in front, which the loop adds.
struct ErrorCase {
    const char* name;
    Format input;
    ArgSetter args;
    std::string message;
};

// Compared word for word and in order, so a name added to or moved within the accepted list has to
// be changed here too.
const char* kInPrimariesNames =
    "ntsc-1953, bt470m, 470m, fcc, bt470-japan, 470m93, ntscj, bt1700-japan, 170j, pal, ebu, bbc, 470bg, smpte-c, "
    "st170, 170m, code-point-22, ecia-xxa, p22, ecia-xxb, ecia-xxc, ecia-xxd, ecia-xxe, ecia-xxf, ecia-xxg, "
    "rca-sulfide-8500k, rca-sulfide-9300k-27mpcd, rca-sulfide-c, rca-p22-4-67, rca-p22-5-61, rca-p22-9-65, sony-p22, "
    "studio-japan, nederland-proposal";

TEST(ModernizeChromaticity, CreationErrorsNameWhatIsWrong) {
    // A complete set of output choices, so that in the rows using it directly the fault can only
    // lie in the input clip.
    const ArgSetter hdtv = [](Args& a) { a.set("output_preset", "hdtv"); };
    // Joins a row's own arguments to the hdtv preset. The inner lambda holds more by value,
    // because it is called after this one has returned and a reference would dangle.
    const auto with = [](std::function<void(Args&)> more) {
        return [more](Args& a) {
            // The preset supplies primaries, transfer and matrix, which leaves the row's own
            // arguments as the only fault.
            a.set("output_preset", "hdtv");
            more(a);
        };
    };
    // Some rows also fix the order of the checks: out_primaries gives nothing but a bad primaries
    // name, and that name is reported rather than the missing transfer or matrix. Rejected names
    // are quoted in lower case, so Mars comes back as 'mars'. Black must lie strictly below white:
    // 0.4 for both contrast_in and brightness_in is refused.
    const ErrorCase cases[] = {
        {"gray", kGrayS, hdtv, "GRAY input carries no chromaticity; supply a YUV 4:4:4 or RGB clip"},
        {"half_float", {cfYUV, stFloat, 16, 0, 0}, hdtv, "only 32-bit float formats are supported"},
        {"deep_integer", {cfYUV, stInteger, 32, 0, 0}, hdtv, "integer formats above 16 bits are not supported"},
        {"in_primaries", kYuv444Ps, with([](Args& a) { a.set("primaries_in_s", "Mars"); }),
         std::string("primaries_in_s value 'mars' not recognized; expected one of: ") + kInPrimariesNames},
        {"in_transfer", kYuv444Ps, with([](Args& a) { a.set("transfer_in_s", "x"); }),
         "transfer_in_s value 'x' not recognized; expected one of: linear, ntsc-1953, bt470m, 470m, fcc, gamma22, "
         "bt470bg, 470bg, tube, gamma28, st170-scene, st170-oetf, bt601, 601, st170-display, st170-eotf, "
         "bt1886-annex-1, 1886, lcd, gamma24, bt1886-appendix-1, 1886a, crt, srgb, iec-61966-2-1"},
        {"in_matrix", kYuv444Ps, with([](Args& a) { a.set("matrix_in_s", "709"); }),
         "matrix_in_s value '709' not recognized; expected one of: analog-classic, ntsc-1953, fcc, analog-modern, "
         "bt470, bt1700, st170, 170m, bt601, 601"},
        {"in_matrix_rgb", kRgbS, with([](Args& a) { a.set("matrix_in_s", "601"); }),
         "matrix_in_s does not apply to RGB input"},
        {"contrast_in_range", kYuv444Ps, with([](Args& a) { a.set("contrast_in", 1.5); }),
         "contrast_in must be within 0.0-1.0"},
        {"brightness_in_range", kYuv444Ps, with([](Args& a) { a.set("brightness_in", -0.1); }),
         "brightness_in must be within 0.0-1.0"},
        {"contrast_in_zero", kYuv444Ps, with([](Args& a) { a.set("contrast_in", 0.0); }),
         "contrast_in must be greater than 0.0"},
        {"levels_in_order", kYuv444Ps, with([](Args& a) { a.set("contrast_in", 0.4).set("brightness_in", 0.4); }),
         "brightness_in (black lift) must be below contrast_in (white level)"},
        {"preset", kYuv444Ps, [](Args& a) { a.set("output_preset", "4k"); },
         "output_preset value '4k' not recognized; expected one of: hdtv, bt709, uhdtv, bt2100-pq, bt2100-hlg, "
         "bt2020-sdr, srgb, iec-61966-2-1"},
        {"out_primaries", kYuv444Ps, [](Args& a) { a.set("primaries_s", "p3"); },
         "primaries_s value 'p3' not recognized; expected one of: bt709, 709, bt2020, 2020, p3dci, st431-2, p3d65, "
         "st432-1, xyz, st428"},
        {"out_transfer", kYuv444Ps, [](Args& a) { a.set("transfer_s", "gamma22"); },
         "transfer_s value 'gamma22' not recognized; expected one of: linear, bt1886-annex-1, 1886, lcd, gamma24, srgb, "
         "iec-61966-2-1, pq, st2084, 2084, hlg, std-b67"},
        {"out_matrix", kYuv444Ps, [](Args& a) { a.set("matrix_s", "ycgco"); },
         "matrix_s value 'ycgco' not recognized; expected one of: rgb, bt709, 709, bt2020ncl, bt2100, 2020ncl, 2020, "
         "2100, 2020cl, chromacl, chromaticity-derived-cl"},
        {"2020cl_p3", kYuv444Ps, [](Args& a) { a.set("matrix_s", "2020cl").set("primaries_s", "p3d65"); },
         "matrix_s '2020cl' requires bt2020 primaries; use 'chromacl' for constant luminance against other primaries"},
        {"no_primaries", kYuv444Ps, [](Args& a) { a.set("transfer_s", "pq").set("matrix_s", "2020"); },
         "output primaries required: set primaries_s or output_preset"},
        {"no_transfer", kYuv444Ps, [](Args& a) { a.set("primaries_s", "bt709").set("matrix_s", "709"); },
         "output transfer required: set transfer_s or output_preset"},
        {"no_matrix_yuv", kYuv444Ps, [](Args& a) { a.set("primaries_s", "bt709").set("transfer_s", "srgb"); },
         "output matrix required: set matrix_s (or 'rgb') or output_preset"},
        {"xyz_matrix", kYuv444Ps, [](Args& a) { a.set("primaries_s", "xyz").set("transfer_s", "linear").set("matrix_s", "709"); },
         "primaries_s 'xyz' requires matrix_s 'rgb'"},
        {"contrast_with_pq", kYuv444Ps, [](Args& a) { a.set("output_preset", "bt2100-pq").set("contrast", 1.0); },
         "contrast/brightness only apply to the bt1886-annex-1 output transfer"},
        {"contrast_zero", kYuv444Ps, with([](Args& a) { a.set("contrast", 0.0); }),
         "contrast must be within 0.0-1.0 and greater than 0.0"},
        {"brightness_at_contrast", kYuv444Ps, with([](Args& a) { a.set("contrast", 0.5).set("brightness", 0.5); }),
         "brightness (black lift) must be within 0.0-1.0 and below contrast"},
        {"nominal_luminance", kYuv444Ps, with([](Args& a) { a.set("nominal_luminance", 0.0); }),
         "nominal_luminance must be positive"},
        {"resample_filter", kYuv420Ps, with([](Args& a) { a.set("resample_filter_uv", "Gauss"); }),
         "resample_filter_uv value 'gauss' not recognized; expected one of: point, bilinear, bicubic, spline16, "
         "spline36, spline64, lanczos"},
        {"secam_440", kYuv440Ps, hdtv,
         "4:4:0 chroma is not resampled automatically: if this is SECAM from decode_4fsc_video, the chroma planes are "
         "a line-sequential Db/Dr lattice that plain resampling would blend; realign with resample_secam, or "
         "fill_secam_by_delay for the classic delay-line treatment"},
    };
    VsCore host;
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No colour and no properties are given: these errors depend on the format and the
        // arguments alone, and no frame is requested in this test.
        const Clip input = colourClip(host, c.input, {}, {});
        const Result result = applyTo(host, "modernize_chromaticity", input, c.args);
        // The whole text must match, unlike the frame errors further down, which are searched for
        // as a substring.
        EXPECT_EQ(result.error, "modernize_chromaticity: " + c.message);
        EXPECT_FALSE(result.clip);
    }
}

TEST(ModernizeChromaticity, VariableFormatIsRefused) {
    VsCore host;
    Args blank;
    // BlankClip then reports neither a fixed format nor fixed dimensions, which a filter can see
    // at creation.
    blank.set("varformat", 1).set("varsize", 1);
    const Result variable = host.invokeIn("com.vapoursynth.std", "BlankClip", blank);
    ASSERT_EQ(variable.error, "");
    // No output arguments are set and the error is still about the clip, so this check has to come
    // before the one for missing output primaries.
    EXPECT_EQ(applyTo(host, "modernize_chromaticity", variable.clip, {}).error,
              "modernize_chromaticity: clips with variable format or dimensions are not supported");
}

// Here the fault depends on props: the filter can be created, and the message appears when a frame
// is requested.
struct FrameErrorCase {
    const char* name;
    Props props;
    ArgSetter args;
    std::string message;
};

TEST(ModernizeChromaticity, FrameErrorsNameTheProperty) {
    const ArgSetter hdtv = [](Args& a) { a.set("output_preset", "hdtv"); };
    // The rows about one property leave the other two valid, so a single fault is reported. Code 2
    // means unspecified and counts as absent, while a definite but unsuitable code, such as BT.709
    // primaries (1), gets the "unsupported" message with its number. In the last row the
    // properties are all valid, but contrast_in clashes with the sRGB curve named by _Transfer 13,
    // which only the frame reveals.
    const FrameErrorCase cases[] = {
        {"no_primaries", {{"_Transfer", 1}, {"_Matrix", 5}}, hdtv,
         "input primaries unknown: no usable _Primaries frame property; set primaries_in_s"},
        {"primaries_2", {{"_Primaries", 2}, {"_Transfer", 1}, {"_Matrix", 5}}, hdtv,
         "input primaries unknown: no usable _Primaries frame property; set primaries_in_s"},
        {"primaries_709", {{"_Primaries", 1}, {"_Transfer", 1}, {"_Matrix", 5}}, hdtv,
         "unsupported _Primaries frame property value 1; set primaries_in_s to override"},
        {"no_transfer", {{"_Primaries", 5}, {"_Matrix", 5}}, hdtv,
         "input transfer unknown: no usable _Transfer frame property; set transfer_in_s"},
        {"transfer_pq", {{"_Primaries", 5}, {"_Transfer", 16}, {"_Matrix", 5}}, hdtv,
         "unsupported _Transfer frame property value 16; set transfer_in_s to override"},
        {"no_matrix", {{"_Primaries", 5}, {"_Transfer", 1}}, hdtv,
         "input matrix unknown: no usable _Matrix frame property; set matrix_in_s"},
        {"matrix_709", {{"_Primaries", 5}, {"_Transfer", 1}, {"_Matrix", 1}}, hdtv,
         "unsupported _Matrix frame property value 1; set matrix_in_s to override"},
        {"levels_on_srgb", {{"_Primaries", 5}, {"_Transfer", 13}, {"_Matrix", 5}},
         [](Args& a) { a.set("output_preset", "hdtv").set("contrast_in", 0.9); },
         "contrast_in/brightness_in only apply to the bt1886-annex-1 and bt1886-appendix-1 input transfers"},
    };
    VsCore host;
    for (const FrameErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip input = colourClip(host, kYuv444Ps, {0.5, 0, 0}, c.props);
        const Result result = applyTo(host, "modernize_chromaticity", input, c.args);
        // Creation has to succeed, which shows that these errors are left to the frame request.
        ASSERT_EQ(result.error, "");
        const Frame frame = result.clip.frame(0);
        EXPECT_FALSE(frame.ok());
        // A substring is enough, so text added around the message does not matter.
        EXPECT_THAT(frame.error(), ::testing::HasSubstr("modernize_chromaticity: " + c.message));
    }
}

// Overrides stand in for missing properties.
TEST(ModernizeChromaticity, OverridesReplaceFrameProperties) {
    VsCore host;
    // _Primaries 1 on its own is refused, as the primaries_709 row shows, and _Transfer and
    // _Matrix are absent. The frame can succeed only if the three overrides take precedence over
    // what the frame says.
    const Clip input = colourClip(host, kYuv444Ps, {0.5, 0, 0}, {{"_Primaries", 1}});
    const Result result = applyTo(host, "modernize_chromaticity", input, [](Args& a) {
        a.set("output_preset", "hdtv").set("primaries_in_s", "smpte-c").set("transfer_in_s", "1886");
        a.set("matrix_in_s", "601");
    });
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(result.clip.frame(0).ok());
}

}  // namespace
}  // namespace tsr::test
