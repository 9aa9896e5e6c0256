/*
 * Checks how a decoder kind is looked up by number or name, how automatic selection picks one for
 * a video system, which options a kind accepts, and how option values reach a built decoder.
 * OptionMaps keeps one map per value type, so a key counts only together with its type, both in
 * the applicability table and in the readers. Kinds are plain int32_t values, so numbers without a
 * kind can be passed too, and the tests fix the answer for them: an empty name, a null decoder, or
 * only the universal options. The tests share nothing but constants.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decoders/mono_decoder.h"
#include "decoders/registry.h"

namespace {

namespace registry = tsr::decoders::registry;
using registry::OptionType;
using tsr::metadata::VideoSystem;

TEST(Registry, KindNamesRoundTrip) {
    // The numbers are literals rather than the TSR_DEC constants, so renumbering a kind fails
    // here. They are not contiguous: 12 is followed by 20, then 30.
    const std::pair<int32_t, const char*> table[] = {
        {0, "auto"},           {1, "mono"},          {2, "ntsc1d"},
        {3, "ntsc2d"},         {4, "ntsc3d"},        {5, "ntsc3dnoadapt"},
        {6, "pal2d"},          {7, "transform2d"},   {8, "transform3d"},
        {9, "nntransform3d"},  {10, "mervik2_color_cnn"}, {11, "mervik2_luma_sep"},
        {12, "mervik2_luma_sep_frame"}, {20, "secam"}, {30, "zel2d"},
        {31, "zel3d"},
    };
    for (auto [kind, name] : table) {
        EXPECT_EQ(registry::kindName(kind), name);
        EXPECT_EQ(registry::kindFromName(name), kind);
    }
    // A number without a name yields an empty string instead of an error; 14 lies in the gap
    // between 12 and 20.
    EXPECT_EQ(registry::kindName(TSR_DEC_NONE), "");
    EXPECT_EQ(registry::kindName(14), "");
    EXPECT_EQ(registry::kindName(-1), "");
    // The lookup is case-sensitive, and the empty name that kindName gives for unnamed kinds does
    // not map back to a number.
    EXPECT_EQ(registry::kindFromName("Mono"), std::nullopt);
    EXPECT_EQ(registry::kindFromName(""), std::nullopt);
    EXPECT_EQ(registry::kindFromName("none"), std::nullopt);
}

TEST(Registry, ResolveAutoPerSystem) {
    EXPECT_EQ(registry::resolveAuto(TSR_DEC_AUTO, VideoSystem::PAL), TSR_DEC_PAL2D);
    EXPECT_EQ(registry::resolveAuto(TSR_DEC_AUTO, VideoSystem::NTSC), TSR_DEC_NTSC2D);
    EXPECT_EQ(registry::resolveAuto(TSR_DEC_AUTO, VideoSystem::PAL_M), TSR_DEC_PAL2D);
    EXPECT_EQ(registry::resolveAuto(TSR_DEC_AUTO, VideoSystem::SECAM), TSR_DEC_SECAM);
    // A system value outside the mapping leaves AUTO standing, so a caller can still get AUTO
    // back, for which build returns null.
    EXPECT_EQ(registry::resolveAuto(TSR_DEC_AUTO, static_cast<VideoSystem>(9)), TSR_DEC_AUTO);
    // The system check belongs to configure, not here.
    EXPECT_EQ(registry::resolveAuto(TSR_DEC_NTSC3D_NOADAPT, VideoSystem::PAL), TSR_DEC_NTSC3D_NOADAPT);
    // Only AUTO is replaced; NONE and even the unknown 77 come back as they went in.
    EXPECT_EQ(registry::resolveAuto(TSR_DEC_NONE, VideoSystem::SECAM), TSR_DEC_NONE);
    EXPECT_EQ(registry::resolveAuto(77, VideoSystem::NTSC), 77);
}

TEST(Registry, KindsThatUseANeuralNetwork) {
    for (int32_t kind = -1; kind <= 40; ++kind) {
        // The range runs past both ends of the named kinds, so the gaps and a negative value must
        // answer false as well.
        EXPECT_EQ(registry::kindUsesNn(kind), kind >= 9 && kind <= 12) << kind;
    }
}

// Every kind value the table speaks of, plus NONE and an unknown value.
const int32_t kAllKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20, 30, 31, 99};

// One expected row: the option is accepted with this one type for these kinds and refused in the
// other combinations the test tries.
struct Applicability {
    const char* name;
    OptionType type;
    std::vector<int32_t> kinds;  // empty: every kind
};

TEST(Registry, OptionApplicabilityTable) {
    // The groups do not follow the numbers: 9 belongs with the NTSC kinds although it comes after
    // the PAL ones. Kinds 0, 1 and 20 are in no group, so a row that means them has to list them.
    const std::vector<int32_t> ntsc{2, 3, 4, 5, 9}, pal{6, 7, 8}, mervik{10, 11, 12}, zel{30, 31};
    // Concatenates the sets: join({{0, 1}, ntsc, pal}) gives 0, 1, 2, 3, 4, 5, 9, 6, 7, 8. Order
    // and repeats do not matter, since the result is only searched.
    const auto join = [](std::initializer_list<std::vector<int32_t>> sets) {
        std::vector<int32_t> all;
        for (const auto& set : sets) all.insert(all.end(), set.begin(), set.end());
        return all;
    };
    const Applicability table[] = {
        {"thread_count", OptionType::Integer, {}},
        {"padding_multiple", OptionType::Integer, {}},
        {"first_active_sample", OptionType::Integer, {}},
        {"last_active_sample", OptionType::Integer, {}},
        {"first_active_frame_line", OptionType::Integer, {}},
        {"last_active_frame_line", OptionType::Integer, {}},
        {"reverse_field_order", OptionType::Boolean, {}},
        {"output_y4m_headers", OptionType::Boolean, {}},
        {"output_clamp", OptionType::Text, {}},
        {"output_format", OptionType::Text, {}},
        {"color_difference_precision", OptionType::Text, {}},
        {"broadcast_scaling_precision", OptionType::Text, {}},
        {"chroma_gain", OptionType::Real, join({{0, 20}, ntsc, pal, mervik, zel})},
        {"chroma_phase_deg", OptionType::Real, join({{0}, ntsc, pal, mervik, zel})},
        {"luma_nr_level", OptionType::Real, join({{0, 1}, ntsc, pal})},
        {"chroma_nr_level", OptionType::Real, join({{0}, ntsc})},
        {"comb_adapt_threshold", OptionType::Real, {4}},
        {"comb_chroma_weight", OptionType::Real, {4}},
        {"transform_threshold", OptionType::Real, {7, 8}},
        {"nn_input_magnitude_scale", OptionType::Real, {9}},
        {"chroma_click_nr_level", OptionType::Real, {20}},
        {"chroma_click_env_dip_db", OptionType::Real, {20}},
        {"chroma_click_freq_overshoot", OptionType::Real, {20}},
        {"zel_temporal_strength", OptionType::Real, {31}},
        {"zel_cg_iterations", OptionType::Integer, zel},
        {"comb_show_map", OptionType::Boolean, {4}},
        {"phase_compensation", OptionType::Boolean, join({{0}, ntsc, mervik})},
        {"nn_chroma_bandpass", OptionType::Boolean, {11, 12}},
        {"transform_thresholds_file", OptionType::Text, {7, 8}},
        {"chroma_ident_mode", OptionType::Text, {20}},
        {"chroma_ident_manual", OptionType::Text, {20}},
    };
    const OptionType types[] = {OptionType::Real, OptionType::Integer, OptionType::Boolean, OptionType::Text};
    for (const Applicability& row : table) {
        for (int32_t kind : kAllKinds) {
            const bool listed = row.kinds.empty() ||
                                std::find(row.kinds.begin(), row.kinds.end(), kind) != row.kinds.end();
            // Asking with all four types also proves that a known name with the wrong type is
            // refused: chroma_gain for kind 2 must hold as Real and fail as Integer, Boolean and
            // Text.
            for (OptionType type : types) {
                EXPECT_EQ(registry::optionApplies(kind, row.name, type), listed && type == row.type)
                    << row.name << " kind " << kind << " type " << int(type);
            }
        }
    }
    for (int32_t kind : kAllKinds) {
        EXPECT_FALSE(registry::optionApplies(kind, "no_such_option", OptionType::Real));
        EXPECT_FALSE(registry::optionApplies(kind, "", OptionType::Text));
    }
    // Universal options ignore the kind, even a negative one, while options bound to certain kinds
    // must refuse numbers below and far above the named range.
    EXPECT_TRUE(registry::optionApplies(-5, "thread_count", OptionType::Integer));
    EXPECT_FALSE(registry::optionApplies(-5, "chroma_gain", OptionType::Real));
    EXPECT_FALSE(registry::optionApplies(64, "chroma_gain", OptionType::Real));
}

TEST(Registry, BuildsOnlyTheKindsThatExist) {
    const registry::OptionMaps empty;
    // AUTO has a name but no decoder of its own: build does not choose a kind, so resolveAuto has
    // to run before it.
    EXPECT_EQ(registry::build(TSR_DEC_AUTO, empty), nullptr);
    EXPECT_EQ(registry::build(TSR_DEC_NONE, empty), nullptr);
    EXPECT_EQ(registry::build(99, empty), nullptr);
    EXPECT_EQ(registry::build(-1, empty), nullptr);
    auto decoder = registry::build(TSR_DEC_MONO, empty);
    ASSERT_NE(decoder, nullptr);
    // The cast proves the concrete type and gives access to configuration(); the assertion after
    // it ends the test before a null pointer is used.
    auto* mono = dynamic_cast<tsr::decoders::mono::MonoDecoder*>(decoder.get());
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->configuration().yNRLevel, 0.0);
    EXPECT_EQ(decoder->getLookBehind(), 0);
    EXPECT_EQ(decoder->getLookAhead(), 0);

    registry::OptionMaps maps;
    maps.reals["luma_nr_level"] = 3.5;
    maps.integers["luma_nr_level"] = 7;  // another type: not the level
    auto withLevel = registry::build(TSR_DEC_MONO, maps);
    EXPECT_EQ(dynamic_cast<tsr::decoders::mono::MonoDecoder&>(*withLevel).configuration().yNRLevel, 3.5);
}

TEST(Registry, NullEngineIsAlwaysAccepted) {
    auto decoder = registry::build(TSR_DEC_MONO, {});
    // One mono decoder serves for all kinds, so with a null engine the answer must not depend on
    // the decoder matching the kind.
    for (int32_t kind : kAllKinds) EXPECT_TRUE(registry::applyNnModel(kind, *decoder, nullptr)) << kind;
}

TEST(Registry, ColourConversionFromOptions) {
    using tsr::color::BroadcastScalingPrecision;
    using tsr::color::ColorDifferencePrecision;
    struct Case {
        const char* difference;  // null: unset
        const char* scaling;
        ColorDifferencePrecision expectedDifference;
        BroadcastScalingPrecision expectedScaling;
    };
    // Unset and unrecognised texts fall back alike, to Modern and Scientific, and "CLASSIC" shows
    // that case matters. The last row shows that each option falls back on its own.
    const Case cases[] = {
        {nullptr, nullptr, ColorDifferencePrecision::Modern, BroadcastScalingPrecision::Scientific},
        {"classic", "classic", ColorDifferencePrecision::Classic, BroadcastScalingPrecision::Classic},
        {"modern", "modern", ColorDifferencePrecision::Modern, BroadcastScalingPrecision::Modern},
        {"CLASSIC", "bogus", ColorDifferencePrecision::Modern, BroadcastScalingPrecision::Scientific},
        {"classic", nullptr, ColorDifferencePrecision::Classic, BroadcastScalingPrecision::Scientific},
    };
    for (const Case& c : cases) {
        registry::OptionMaps maps;
        // A null pointer leaves the key out of the map; assigning it to a string would be
        // undefined behaviour.
        if (c.difference) maps.texts["color_difference_precision"] = c.difference;
        if (c.scaling) maps.texts["broadcast_scaling_precision"] = c.scaling;
        const auto got = registry::colorConversionFor(maps);
        // The expectation goes through the same resolver, so this test covers the reading of the
        // option texts and not the coefficients themselves.
        const auto expected = tsr::color::resolveColorConversion(c.expectedDifference, c.expectedScaling);
        EXPECT_EQ(got.kR, expected.kR);
        EXPECT_EQ(got.uScale, expected.uScale);
        EXPECT_EQ(got.vToCr, expected.vToCr);
    }
}

TEST(Registry, OptionReadersFallBackWhenUnset) {
    registry::OptionMaps maps;
    maps.reals["a"] = 2.5;
    maps.integers["b"] = -3;
    maps.booleans["c"] = true;
    maps.texts["d"] = "x";
    EXPECT_EQ(registry::realOr(maps, "a", 1.0), 2.5);
    // "b" exists only as an integer, so the real reader returns its fallback 1.0 and does not
    // convert -3.
    EXPECT_EQ(registry::realOr(maps, "b", 1.0), 1.0);
    EXPECT_EQ(registry::integerOr(maps, "b", 0), -3);
    EXPECT_EQ(registry::booleanOr(maps, "c", false), true);
    EXPECT_EQ(registry::booleanOr(maps, "d", false), false);
    EXPECT_EQ(registry::textOr(maps, "d", ""), "x");
    EXPECT_EQ(registry::textOr(maps, "a", "none"), "none");
}

TEST(Registry, SecamIdentificationTexts) {
    // "auto", a wrong case and an empty text all give 0, the same as an unset option, so the
    // caller cannot tell them apart.
    const std::pair<const char*, int32_t> modes[] = {
        {"porch", 1}, {"bottles", 2}, {"manual", 3}, {"auto", 0}, {"Porch", 0}, {"", 0}};
    for (auto [text, expected] : modes) {
        registry::OptionMaps maps;
        maps.texts["chroma_ident_mode"] = text;
        EXPECT_EQ(registry::chromaIdentModeFrom(maps), expected) << text;
    }
    EXPECT_EQ(registry::chromaIdentModeFrom({}), 0);
    registry::OptionMaps maps;
    EXPECT_EQ(registry::chromaIdentManualFrom(maps), 0);
    maps.texts["chroma_ident_manual"] = "dr_first";
    EXPECT_EQ(registry::chromaIdentManualFrom(maps), 1);
    maps.texts["chroma_ident_manual"] = "db_first";
    EXPECT_EQ(registry::chromaIdentManualFrom(maps), 0);
}

}  // namespace
