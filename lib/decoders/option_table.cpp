/*
 * Holds a constant table of the named options, each with its type, the kinds it applies to, its
 * default, bounds and permitted words, and answers lookups in it. Kind sets are built at compile
 * time as 64-bit masks and combined with | in the table rows. A caller finds a row by name, then
 * tests the row's kinds with kindInSet; nothing here parses or checks an option's value.
 */
#include "decoders/option_table.h"

#include <initializer_list>
#include <limits>

#include "tessaro/tessaro.h"

namespace tsr::decoders::registry {
namespace {

// Sets one bit per kind number: kinds 1 and 3 give binary 1010. A kind below 0 or above 63 would
// be an invalid shift, which stops compilation here because the sets are constexpr.
constexpr KindSet kindsOf(std::initializer_list<int32_t> kinds) {
    KindSet set = 0;
    for (int32_t kind : kinds) set |= KindSet{1} << kind;
    return set;
}

// All 64 bits are set, including those of numbers no kind uses yet, so a new kind gets these
// options without a change here.
constexpr KindSet kEveryKind = ~KindSet{0};
constexpr KindSet kAuto = kindsOf({TSR_DEC_AUTO});
constexpr KindSet kNtscFamily =
    kindsOf({TSR_DEC_NTSC1D, TSR_DEC_NTSC2D, TSR_DEC_NTSC3D, TSR_DEC_NTSC3D_NOADAPT, TSR_DEC_NNTRANSFORM3D});
constexpr KindSet kPalFamily = kindsOf({TSR_DEC_PAL2D, TSR_DEC_TRANSFORM2D, TSR_DEC_TRANSFORM3D});
constexpr KindSet kMervik =
    kindsOf({TSR_DEC_MERVIK2_COLOR_CNN, TSR_DEC_MERVIK2_LUMA_SEP, TSR_DEC_MERVIK2_LUMA_SEP_FRAME});
constexpr KindSet kZel = kindsOf({TSR_DEC_ZEL2D, TSR_DEC_ZEL3D});
constexpr KindSet kSecam = kindsOf({TSR_DEC_SECAM});
constexpr KindSet kMono = kindsOf({TSR_DEC_MONO});
constexpr KindSet kTransform = kindsOf({TSR_DEC_TRANSFORM2D, TSR_DEC_TRANSFORM3D});
// Leaves out TSR_DEC_NTSC3D_NOADAPT, so the options tied to this set are listed for the adaptive
// 3-D comb alone.
constexpr KindSet kNtsc3d = kindsOf({TSR_DEC_NTSC3D});

// Used as -kNone for a missing lower bound and kNone for a missing upper one, so a plain range
// comparison lets every finite number through. Text and boolean rows carry both as fillers.
constexpr double kNone = std::numeric_limits<double>::infinity();
constexpr OptionType kReal = OptionType::Real;
constexpr OptionType kInteger = OptionType::Integer;
constexpr OptionType kBoolean = OptionType::Boolean;
constexpr OptionType kText = OptionType::Text;

// Rows are filled by position, so their order must follow the fields of OptionInfo; the two bounds
// are both doubles and would swap unnoticed.
constexpr OptionInfo kOptions[] = {
    // Read by the decoder handle and the output writer, whatever the kind.
    {"thread_count", kInteger, kEveryKind, "(hardware threads)", -kNone, kNone, ""},
    {"padding_multiple", kInteger, kEveryKind, "1", 1, 1024, ""},
    {"first_active_sample", kInteger, kEveryKind, "(from the capture)", 0, kNone, ""},
    {"last_active_sample", kInteger, kEveryKind, "(from the capture)", 0, kNone, ""},
    {"first_active_frame_line", kInteger, kEveryKind, "(from the capture)", 0, kNone, ""},
    {"last_active_frame_line", kInteger, kEveryKind, "(from the capture)", 0, kNone, ""},
    {"reverse_field_order", kBoolean, kEveryKind, "false", -kNone, kNone, ""},
    {"output_y4m_headers", kBoolean, kEveryKind, "false", -kNone, kNone, ""},
    {"output_clamp", kText, kEveryKind, "none", -kNone, kNone,
     "none|legal_rgb_sdr|legal_rgb_hdr|legal_ycbcr_bt601"},
    // Its values are the pixel format names.
    {"output_format", kText, kEveryKind, "yuv444p16", -kNone, kNone, ""},
    {"color_difference_precision", kText, kEveryKind, "modern", -kNone, kNone, "classic|modern"},
    {"broadcast_scaling_precision", kText, kEveryKind, "scientific", -kNone, kNone, "classic|modern|scientific"},
    // Decoder options.
    {"chroma_gain", kReal, kAuto | kNtscFamily | kPalFamily | kMervik | kSecam | kZel, "1", -kNone, kNone, ""},
    {"chroma_phase_deg", kReal, kAuto | kNtscFamily | kPalFamily | kMervik | kZel, "0", -kNone, kNone, ""},
    {"luma_nr_level", kReal, kAuto | kMono | kNtscFamily | kPalFamily, "0", -kNone, kNone, ""},
    {"chroma_nr_level", kReal, kAuto | kNtscFamily, "0", -kNone, kNone, ""},
    {"comb_adapt_threshold", kReal, kNtsc3d, "1", -kNone, kNone, ""},
    {"comb_chroma_weight", kReal, kNtsc3d, "1", -kNone, kNone, ""},
    {"transform_threshold", kReal, kTransform, "0.4", -kNone, kNone, ""},
    {"nn_input_magnitude_scale", kReal, kindsOf({TSR_DEC_NNTRANSFORM3D}), "1", -kNone, kNone, ""},
    {"chroma_click_nr_level", kReal, kSecam, "1", 0, 1, ""},
    // The two thresholds must be above 0.
    {"chroma_click_env_dip_db", kReal, kSecam, "(automatic)", 0, kNone, ""},
    {"chroma_click_freq_overshoot", kReal, kSecam, "(automatic)", 0, kNone, ""},
    {"zel_temporal_strength", kReal, kindsOf({TSR_DEC_ZEL3D}), "0", 0, kNone, ""},
    {"zel_cg_iterations", kInteger, kZel, "(engine default)", 0, kNone, ""},
    {"comb_show_map", kBoolean, kNtsc3d, "false", -kNone, kNone, ""},
    {"phase_compensation", kBoolean, kAuto | kNtscFamily | kMervik, "false", -kNone, kNone, ""},
    {"nn_chroma_bandpass", kBoolean, kindsOf({TSR_DEC_MERVIK2_LUMA_SEP, TSR_DEC_MERVIK2_LUMA_SEP_FRAME}), "true",
     -kNone, kNone, ""},
    {"transform_thresholds_file", kText, kTransform, "", -kNone, kNone, ""},
    {"chroma_ident_mode", kText, kSecam, "auto", -kNone, kNone, "auto|porch|bottles|manual"},
    {"chroma_ident_manual", kText, kSecam, "", -kNone, kNone, "db_first|dr_first"},
};

}  // namespace

bool kindInSet(KindSet set, int32_t kind) {
    // Answers before the range check, so a kind outside 0 to 63 also belongs to the full set.
    if (set == kEveryKind) return true;
    // The range tests come first because shifting a 64-bit value by a negative count or by 64 or
    // more is undefined. The shift binds tighter than the &: for binary 1010, kind 3 leaves 1 and
    // is a member, while kind 2 leaves binary 10, whose lowest bit is 0.
    return kind >= 0 && kind < 64 && (set >> kind & 1) != 0;
}

std::span<const OptionInfo> optionTable() { return kOptions; }

const OptionInfo* findOption(std::string_view name) {
    // Names must match exactly, including case. The result points into the static table, so it
    // stays valid and must not be freed; an unknown name gives null.
    for (const OptionInfo& option : kOptions)
        if (option.name == name) return &option;
    return nullptr;
}

}  // namespace tsr::decoders::registry
