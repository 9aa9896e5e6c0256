/*
 * Checks the tables by which a caller can discover decoder kinds, pixel formats and options at run
 * time. Kinds and formats are walked by index, turned into a name and looked up again, which must
 * give back the same value. Options are walked for unique names and sane ranges, then some are
 * checked in detail. Lookups that fail must return a status and leave a last error quoting the
 * refused name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "tessaro/tessaro.h"

namespace {

TEST(Names, EveryKindNameRoundTrips) {
    ASSERT_EQ(tsr_decoder_kind_count(), 16);
    for (int32_t i = 0; i < tsr_decoder_kind_count(); ++i) {
        // The index is a position in the list, not the kind itself, so the value has to be fetched
        // first.
        const int32_t kind = tsr_decoder_kind_at(i);
        const char* name = tsr_decoder_kind_name(kind);
        ASSERT_NE(name, nullptr) << kind;
        int32_t back = -1;
        EXPECT_EQ(tsr_decoder_kind_from_name(name, &back), TSR_OK);
        EXPECT_EQ(back, kind);
    }
    // Valid indices are 0 to 15; both neighbours give -1, not an error status.
    EXPECT_EQ(tsr_decoder_kind_at(-1), -1);
    EXPECT_EQ(tsr_decoder_kind_at(16), -1);
    EXPECT_STREQ(tsr_decoder_kind_name(TSR_DEC_NTSC3D_NOADAPT), "ntsc3dnoadapt");
    EXPECT_EQ(tsr_decoder_kind_name(TSR_DEC_NONE), nullptr);
    EXPECT_EQ(tsr_decoder_kind_name(99), nullptr);
}

TEST(Names, UnknownNamesAreRefusedWithTheName) {
    int32_t kind = -1;
    EXPECT_EQ(tsr_decoder_kind_from_name("Mono", &kind), TSR_E_DECODER_UNKNOWN);
    EXPECT_STREQ(tsr_last_error(), "tsr_decoder_kind_from_name: unknown decoder kind \"Mono\"");
    EXPECT_EQ(tsr_decoder_kind_from_name(nullptr, &kind), TSR_E_INVALID_ARG);
    EXPECT_STREQ(tsr_last_error(), "tessaro: tsr_decoder_kind_from_name: null argument");
    // Neither failed lookup has written to the output.
    EXPECT_EQ(kind, -1);
}

TEST(Names, AvailabilityAndModels) {
    // TSR_DEC_NONE counts as available although it has no name.
    for (int32_t kind : {TSR_DEC_AUTO, TSR_DEC_MONO, TSR_DEC_NTSC1D, TSR_DEC_NTSC2D, TSR_DEC_NTSC3D,
                         TSR_DEC_NTSC3D_NOADAPT, TSR_DEC_PAL2D, TSR_DEC_TRANSFORM2D, TSR_DEC_TRANSFORM3D, TSR_DEC_NONE})
        EXPECT_EQ(tsr_decoder_kind_is_available(kind), 1) << kind;
    EXPECT_EQ(tsr_decoder_kind_is_available(99), 0);
    // Kinds 9 to 12 need a model. The sweep from -1 to 40 also takes in values that are no kind,
    // which must give 0.
    for (int32_t kind = -1; kind <= 40; ++kind)
        EXPECT_EQ(tsr_decoder_kind_needs_model(kind), kind >= 9 && kind <= 12 ? 1 : 0) << kind;
}

TEST(Names, PixelFormatsTakeLowerOrUpperCase) {
    ASSERT_EQ(tsr_pixel_format_count(), 8);
    for (int32_t i = 0; i < tsr_pixel_format_count(); ++i) {
        const int32_t format = tsr_pixel_format_at(i);
        int32_t back = -1;
        EXPECT_EQ(tsr_pixel_format_from_name(tsr_pixel_format_name(format), &back), TSR_OK);
        EXPECT_EQ(back, format);
    }
    // All upper case is accepted, but a mixed spelling such as "Grays" is not.
    int32_t format = -1;
    EXPECT_EQ(tsr_pixel_format_from_name("YUV440PS", &format), TSR_OK);
    EXPECT_EQ(format, TSR_PIXEL_YUV440PS);
    EXPECT_EQ(tsr_pixel_format_from_name("Grays", &format), TSR_E_INVALID_ARG);
    EXPECT_STREQ(tsr_last_error(), "tsr_pixel_format_from_name: unknown pixel format \"Grays\"");
    // There are 8 formats, yet 6 is not one of them: the values have gaps, so they must be listed
    // through tsr_pixel_format_at.
    EXPECT_EQ(tsr_pixel_format_name(6), nullptr);
}

TEST(Names, OptionsAreListedOnceWithTypeDefaultRangeAndKinds) {
    std::set<std::string> names;
    tsr_option_info info{};
    for (int32_t i = 0; i < tsr_option_count(); ++i) {
        ASSERT_EQ(tsr_option_at(i, &info), TSR_OK);
        // insert reports false for a name already in the set, which exposes a duplicate.
        EXPECT_TRUE(names.insert(info.name).second) << info.name;
        EXPECT_LE(info.minimum, info.maximum) << info.name;
    }
    EXPECT_EQ(tsr_option_at(tsr_option_count(), &info), TSR_E_OUT_OF_RANGE);

    ASSERT_EQ(tsr_option_find("padding_multiple", &info), TSR_OK);
    EXPECT_EQ(info.type, TSR_OPTION_INT);
    EXPECT_STREQ(info.default_value, "1");
    EXPECT_EQ(info.minimum, 1);
    EXPECT_EQ(info.maximum, 1024);
    // kinds is a bit mask in which bit n stands for decoder kind n. The 64-bit one keeps the shift
    // from being done in int.
    EXPECT_EQ(info.kinds & (uint64_t{1} << TSR_DEC_NONE), uint64_t{1} << TSR_DEC_NONE);

    ASSERT_EQ(tsr_option_find("chroma_gain", &info), TSR_OK);
    EXPECT_EQ(info.type, TSR_OPTION_REAL);
    // The shift binds tighter than &, so this tests the single bit of the kind.
    EXPECT_TRUE(info.kinds >> TSR_DEC_NTSC2D & 1);
    EXPECT_FALSE(info.kinds >> TSR_DEC_MONO & 1);
    // An option without an upper limit reports infinity, which also satisfies the minimum <=
    // maximum check above.
    EXPECT_TRUE(std::isinf(info.maximum));

    ASSERT_EQ(tsr_option_find("output_format", &info), TSR_OK);
    EXPECT_STREQ(info.values, "yuv444p16|yuv444ps|rgb48|rgbs|gray16|grays|yuv440p16|yuv440ps");
    ASSERT_EQ(tsr_option_find("chroma_ident_mode", &info), TSR_OK);
    EXPECT_STREQ(info.values, "auto|porch|bottles|manual");
    EXPECT_EQ(tsr_option_find("chroma_gian", &info), TSR_E_INVALID_ARG);
    EXPECT_STREQ(tsr_last_error(), "tsr_option_find: no option \"chroma_gian\"");
}

}  // namespace
