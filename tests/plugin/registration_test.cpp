/*
 * Loads the plugin through a VapourSynth host and checks what a script can see of it: its
 * identity, its list of functions and their signatures. The log level tests call set_log_level
 * through the host and read the result back through the library's C interface, so both routes must
 * reach the same setting. That level belongs to no host object, so a test that relies on a
 * starting value has to set it first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tessaro/tessaro.h"
#include "vs_host.h"

namespace tsr::test {
namespace {

TEST(PluginRegistration, ConfiguresTheAnalogNamespace) {
    VsCore host;
    const VSAPI* api = host.api();
    VSPlugin* plugin = host.plugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(api->getPluginName(plugin), "Functions for working with digitized analog video signals");
    EXPECT_EQ(api->getPluginVersion(plugin), 4);
    EXPECT_STREQ(api->getPluginNamespace(plugin), "analog");
}

// The set of names must match exactly, so adding or removing a plugin function means changing this
// list too. Signatures are compared as text: a different order, type or optional mark of an
// argument fails the test.
TEST(PluginRegistration, RegistersTheImplementedFunctionsWithTheirSignatures) {
    VsCore host;
    const VSAPI* api = host.api();
    std::set<std::string> names;
    // Passing null starts the walk over the functions, and a null result ends it.
    for (VSPluginFunction* f = api->getNextPluginFunction(nullptr, host.plugin()); f;
         f = api->getNextPluginFunction(f, host.plugin()))
        names.insert(api->getPluginFunctionName(f));
    EXPECT_EQ(names, (std::set<std::string>{"amplify_chroma", "create_dropouts_mask", "decode_4fsc_video",
                                            "modernize_chromaticity", "set_log_level"}));

    const auto function = [&](const char* name) { return api->getPluginFunctionByName(name, host.plugin()); };
    EXPECT_STREQ(api->getPluginFunctionArguments(function("create_dropouts_mask")), "clip:vnode;origins:int[]:opt;");
    EXPECT_STREQ(api->getPluginFunctionArguments(function("set_log_level")), "level:data;");
    EXPECT_STREQ(api->getPluginFunctionArguments(function("amplify_chroma")),
                 "clip:vnode;gain:float;resample_filter_uv:data:opt;filter_param_a_uv:float:opt;"
                 "filter_param_b_uv:float:opt;");
    EXPECT_STREQ(api->getPluginFunctionArguments(function("modernize_chromaticity")),
                 "clip:vnode;primaries_in_s:data:opt;transfer_in_s:data:opt;matrix_in_s:data:opt;primaries_s:data:opt;"
                 "transfer_s:data:opt;matrix_s:data:opt;output_preset:data:opt;resample_filter_uv:data:opt;"
                 "filter_param_a_uv:float:opt;filter_param_b_uv:float:opt;chromatic_adaptation:int:opt;"
                 "nominal_luminance:float:opt;contrast_in:float:opt;brightness_in:float:opt;contrast:float:opt;"
                 "brightness:float:opt;");
    EXPECT_STREQ(api->getPluginFunctionReturnType(function("set_log_level")), "");
    EXPECT_STREQ(api->getPluginFunctionReturnType(function("decode_4fsc_video")), "clip:vnode;");
    // Only fixed points of this long signature are checked: the two inputs it starts with, one
    // list argument and the argument it ends with.
    const std::string decodeArgs = api->getPluginFunctionArguments(function("decode_4fsc_video"));
    EXPECT_THAT(decodeArgs, ::testing::StartsWith("composite_or_luma_source:data;chroma_or_pb_source:data:opt;"));
    EXPECT_THAT(decodeArgs, ::testing::HasSubstr("dropout_composite_or_luma_extra_sources:data[]:opt;"));
    EXPECT_THAT(decodeArgs, ::testing::EndsWith("annotate_dropouts:int:opt;"));
}

TEST(SetLogLevel, MatchesLevelNamesWithoutRegardToCase) {
    VsCore host;
    const struct {
        const char* name;
        int level;
    } cases[] = {{"debug", 0}, {"Info", 1},     {"warn", 2}, {"WARNING", 2}, {"critical", 3},
                 {"ERROR", 3}, {"off", 4},      {"None", 4}, {"info", 1}};
    // Several names share a level, such as warn and WARNING at 2. The last case leaves the level
    // at 1 instead of the 4 that None sets.
    for (const auto& c : cases) {
        Args args;
        args.set("level", c.name);
        EXPECT_EQ(host.invoke("set_log_level", args).error, "") << c.name;
        EXPECT_EQ(tsr_get_log_level(), c.level) << c.name;
    }
}

TEST(SetLogLevel, RejectsOtherNamesQuotingThemInLowerCase) {
    VsCore host;
    // Starting from a known level shows whether a rejected call changed it.
    tsr_set_log_level(TSR_LOG_INFO);
    // Names are matched whole: a trailing space is not trimmed, and a level's number is not
    // accepted as its name.
    for (const char* name : {"Verbose", "", "warn ", "3"}) {
        std::string lower = name;
        // tolower is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast to unsigned char.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        Args args;
        args.set("level", name);
        EXPECT_EQ(host.invoke("set_log_level", args).error,
                  "set_log_level: unknown level '" + lower + "'; expected debug, info, warning, critical or off");
        EXPECT_EQ(tsr_get_log_level(), TSR_LOG_INFO);
    }
}

}  // namespace
}  // namespace tsr::test
