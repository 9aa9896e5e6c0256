/*
 * Drives the decoder handle from creation through option setting and commit to its queries,
 * comparing each status together with its error text. A small capture is written and opened, a
 * decoder is created on it, the crop and options are applied, and the commit judges their values.
 * Setters check only name and type against the decoder kind, so range errors surface at commit. A
 * successful commit locks the options, while a failed one leaves them open to change. A few tests
 * also read the handle's internals or the video, since a commit sets up worker threads and writes
 * the field order back to the video.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "decode_fixture.h"
#include "pipeline/decoder_handle.h"

namespace tsr::test {
namespace {

// One option as table data. The type held by the variant picks the setter, so literals must be
// exact: 1.0 goes to the real setter and int32_t{1} to the integer one. Text is wrapped in
// std::string because a bare literal is a pointer, which can convert to bool.
struct Option {
    std::string name;
    std::variant<double, int32_t, bool, std::string> value;
};

// Passes the value to the setter of its held type. get_if gives null for every other type, so the
// last line is reached only with a string and std::get cannot throw there.
tsr_status setOption(tsr_decoder* decoder, const Option& option) {
    const char* name = option.name.c_str();
    if (auto* v = std::get_if<double>(&option.value)) return tsr_decoder_set_option_f64(decoder, name, *v);
    if (auto* v = std::get_if<int32_t>(&option.value)) return tsr_decoder_set_option_i32(decoder, name, *v);
    if (auto* v = std::get_if<bool>(&option.value)) return tsr_decoder_set_option_bool(decoder, name, *v);
    return tsr_decoder_set_option_str(decoder, name, std::get<std::string>(option.value).c_str());
}

class DecoderHandleTest : public ::testing::Test {
protected:
    // Writes the same capture either way; only the explicit standard passed at opening makes it
    // SECAM. Each call rewrites cap.tbc, so a test should keep one such video open at a time.
    // EXPECT is used because the function returns a value.
    VideoPtr openCapture(bool secam = false) {
        SmallCapture capture;
        writeSmallCapture(dir_ / "cap.tbc", capture);
        tsr_video_params params{};
        params.standard = TSR_STD_SECAM;
        tsr_video* video = nullptr;
        EXPECT_EQ(tsr_video_open_composite((dir_ / "cap.tbc").c_str(), nullptr, secam ? &params : nullptr, &video),
                  TSR_OK);
        return VideoPtr(video);
    }

    // The videos are locals of each test, so they close before this directory is destroyed.
    TempDir dir_;
};

TEST_F(DecoderHandleTest, NullArgumentsAreRefusedWithTheEntryName) {
    VideoPtr video = openCapture();
    // A non-null start value shows that a refused create overwrites the output with null. It is
    // never dereferenced.
    tsr_decoder* decoder = reinterpret_cast<tsr_decoder*>(1);
    EXPECT_EQ(outcome(tsr_decoder_create(nullptr, TSR_DEC_MONO, &decoder)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decoder_create: null argument"}));
    EXPECT_EQ(decoder, nullptr);
    EXPECT_EQ(outcome(tsr_decoder_create(video.get(), TSR_DEC_MONO, nullptr)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decoder_create: null argument"}));
    EXPECT_EQ(outcome(tsr_decoder_commit(nullptr)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decoder_commit: null argument"}));
    EXPECT_EQ(outcome(tsr_decoder_has_option(nullptr, "thread_count")),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decoder_has_option: null argument"}));
    // An open handle of a neural or automatic kind accepts a null model, so the refusal here is
    // due to the null handle.
    EXPECT_EQ(outcome(tsr_decoder_set_nn_model(nullptr, nullptr)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decoder_set_nn_model: null argument"}));
    tsr_decoder_output_info info{};
    EXPECT_EQ(outcome(tsr_decoder_get_output_info(nullptr, &info)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decoder_get_output_info: null argument"}));
    double a = 0.0;
    EXPECT_EQ(outcome(tsr_decoder_get_chroma_click_thresholds(nullptr, &a, &a)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decoder_get_chroma_click_thresholds: null argument"}));
    // Freeing null has no status to check; the test passes if this returns.
    tsr_decoder_free(nullptr);
}

struct SetterCase {
    const char* label;
    // A plain integer, so that a value outside the known kinds, such as 99, can be tried.
    int32_t kind;
    Option option;
    Outcome expected;
};

// A wrong type is reported just like an unknown name, because an option is found by both together.
TEST_F(DecoderHandleTest, SettersMatchNameAndTypeAgainstTheKind) {
    // On NTSC2D, chroma_gain takes the real 1.5 but refuses the integer 1, and thread_count
    // refuses 2.0 although it is a whole number. Kind 99 still accepts a common option, since the
    // kind itself is judged only at commit.
    const SetterCase cases[] = {
        {"gain on mono", TSR_DEC_MONO, {"chroma_gain", 1.0},
         {TSR_E_INVALID_ARG, "tsr_decoder_set_option: option \"chroma_gain\" not valid for this decoder kind"}},
        {"gain as integer", TSR_DEC_NTSC2D, {"chroma_gain", int32_t{1}},
         {TSR_E_INVALID_ARG, "tsr_decoder_set_option: option \"chroma_gain\" not valid for this decoder kind"}},
        {"thread count as real", TSR_DEC_MONO, {"thread_count", 2.0},
         {TSR_E_INVALID_ARG, "tsr_decoder_set_option: option \"thread_count\" not valid for this decoder kind"}},
        {"unknown name", TSR_DEC_PAL2D, {"no_such_option", true},
         {TSR_E_INVALID_ARG, "tsr_decoder_set_option: option \"no_such_option\" not valid for this decoder kind"}},
        {"gain on ntsc2d", TSR_DEC_NTSC2D, {"chroma_gain", 1.5}, {TSR_OK, ""}},
        {"nr on mono", TSR_DEC_MONO, {"luma_nr_level", 2.0}, {TSR_OK, ""}},
        {"field order on none", TSR_DEC_NONE, {"reverse_field_order", true}, {TSR_OK, ""}},
        {"unknown kind, common option", 99, {"output_format", std::string("gray16")}, {TSR_OK, ""}},
    };
    VideoPtr video = openCapture();
    for (const SetterCase& c : cases) {
        // A fresh handle for each case, so no option carries over. It is declared after the video
        // and thus freed before it.
        DecoderHandle decoder = createDecoder(video.get(), c.kind);
        EXPECT_EQ(outcome(setOption(decoder.get(), c.option)), c.expected) << c.label;
    }
}

TEST_F(DecoderHandleTest, SetterNullsAndCommittedHandle) {
    VideoPtr video = openCapture();
    DecoderHandle decoder = createDecoder(video.get(), TSR_DEC_MONO);
    EXPECT_EQ(outcome(tsr_decoder_set_option_str(decoder.get(), "output_format", nullptr)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decoder_set_option_str: null argument (value)"}));
    // With everything null, the message names the value, which shows that the string setter checks
    // it before the handle and the name.
    EXPECT_EQ(outcome(tsr_decoder_set_option_str(nullptr, nullptr, nullptr)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decoder_set_option_str: null argument (value)"}));
    // From here the message is the one shared by all setters, so it does not tell which type was
    // being set.
    EXPECT_EQ(outcome(tsr_decoder_set_option_i32(decoder.get(), nullptr, 1)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decoder_set_option: null argument"}));
    EXPECT_EQ(outcome(tsr_decoder_set_option_f64(nullptr, "luma_nr_level", 1.0)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decoder_set_option: null argument"}));

    // The crop has to precede the commit, since a committed handle refuses changes.
    cropSmall(decoder.get());
    ASSERT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();
    EXPECT_EQ(outcome(tsr_decoder_set_option_i32(decoder.get(), "thread_count", 1)),
              (Outcome{TSR_E_INVALID_ARG, "tsr_decoder_set_option: decoder already committed"}));
    EXPECT_EQ(outcome(tsr_decoder_set_nn_model(decoder.get(), nullptr)),
              (Outcome{TSR_E_INVALID_ARG, "tsr_decoder_set_nn_model: decoder already committed"}));
    // Committing again is accepted and reports success, unlike setting an option again.
    EXPECT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK);
}

// A missing option is an answer to the question and not an error, so the status says no while the
// error text stays empty. A null handle, by contrast, does set the text.
TEST_F(DecoderHandleTest, HasOptionLeavesTheLastErrorAlone) {
    VideoPtr video = openCapture();
    DecoderHandle mono = createDecoder(video.get(), TSR_DEC_MONO);
    EXPECT_EQ(tsr_decoder_has_option(mono.get(), "luma_nr_level"), TSR_OK);
    EXPECT_EQ(tsr_decoder_has_option(mono.get(), "reverse_field_order"), TSR_OK);
    // Cleared just before the call, so any text found afterwards would have to come from it.
    tsr_clear_last_error();
    EXPECT_EQ(tsr_decoder_has_option(mono.get(), "chroma_gain"), TSR_E_INVALID_ARG);
    EXPECT_STREQ(tsr_last_error(), "");
}

TEST_F(DecoderHandleTest, ModelsAreAcceptedOnlyByAutoAndNeuralKinds) {
    VideoPtr video = openCapture();
    // An empty model is enough here: setting one checks the decoder kind, and whether the model
    // fits is left to the commit.
    const tsr_nn_model model{};
    for (int32_t kind : {TSR_DEC_AUTO, TSR_DEC_NNTRANSFORM3D, TSR_DEC_MERVIK2_COLOR_CNN, TSR_DEC_MERVIK2_LUMA_SEP_FRAME})
        EXPECT_EQ(tsr_decoder_set_nn_model(createDecoder(video.get(), kind).get(), &model), TSR_OK) << kind;
    // The element type is spelled out so that the literal 99 can stand beside the named kinds.
    // Passing null shows that such kinds refuse the call itself, even when there is no model to
    // attach.
    for (int32_t kind : std::initializer_list<int32_t>{TSR_DEC_MONO, TSR_DEC_PAL2D, TSR_DEC_NONE, TSR_DEC_SECAM, 99})
        EXPECT_EQ(outcome(tsr_decoder_set_nn_model(createDecoder(video.get(), kind).get(), nullptr)),
                  (Outcome{TSR_E_INVALID_ARG, "tsr_decoder_set_nn_model: decoder kind does not accept an NN model"}))
            << kind;
}

// A stand-in for a loaded network: commit hands it to the registry, which refuses it for a
// kind that runs none before anything could run it.
TEST_F(DecoderHandleTest, AModelOnAnAutomaticKindThatResolvesToNoNetworkIsRefused) {
    SmallCapture ntsc;
    // On this NTSC capture the automatic kind resolves to a decoder without a network, which is
    // the mismatch wanted.
    ntsc.system = "NTSC";
    VideoPtr video = openSmallCapture(dir_ / "ntsc.tbc", ntsc);
    // Its use count tells how many holders the pretend engine has.
    auto owner = std::make_shared<char>(0);
    auto model = std::make_unique<tsr_nn_model>();
    // The aliasing constructor shares ownership of `owner` while pointing at a fake engine
    // address. Nothing may dereference that address, but copies and releases are counted as for a
    // real engine.
    model->engine = std::shared_ptr<nn::InferenceEngine>(owner, reinterpret_cast<nn::InferenceEngine*>(owner.get()));
    DecoderHandle decoder = createDecoder(video.get(), TSR_DEC_AUTO);
    cropSmall(decoder.get());
    ASSERT_EQ(tsr_decoder_set_nn_model(decoder.get(), model.get()), TSR_OK);
    model.reset();  // the decoder keeps its own share
    // The count was 3 with the test, the model and the decoder; dropping the model leaves the test
    // and the decoder.
    EXPECT_EQ(owner.use_count(), 2);
    EXPECT_EQ(outcome(tsr_decoder_commit(decoder.get())),
              (Outcome{TSR_E_DECODER_INCOMPATIBLE, "tsr_decoder_commit: NN model bound to a non-NN decoder kind"}));
    // Possible only because the refused commit left the handle open. Passing null detaches the
    // model, and the count falling to 1 proves that the decoder released its share.
    ASSERT_EQ(tsr_decoder_set_nn_model(decoder.get(), nullptr), TSR_OK);
    EXPECT_EQ(owner.use_count(), 1);
}

struct CommitCase {
    const char* label;
    int32_t kind;
    bool secam;
    // Applied in order on top of the crop, so a crop option listed here replaces the small
    // capture's value.
    std::vector<Option> options;
    Outcome expected;
};

// Shared by two cases: the default format and RGB are refused for SECAM with the same text.
const std::string kSecamFormats =
    "tsr_decoder_commit: SECAM sources decode to 4:4:0 chroma (\"yuv440ps\"/\"yuv440p16\") or luma-only "
    "(\"grays\"/\"gray16\"); vertical chroma reconstruction is the consumer's choice";
const Outcome kUnknownKind{TSR_E_DECODER_UNKNOWN, "tsr_decoder_commit: unknown or unsupported decoder kind"};

// Every case starts from the small capture's crop; the options are set after it.
TEST_F(DecoderHandleTest, CommitValidatesEveryOption) {
    // Every ordered comparison with NaN is false, so a range check that only looked for values
    // below 0 or above 1 would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CommitCase cases[] = {
        {"padding 0", TSR_DEC_MONO, false, {{"padding_multiple", int32_t{0}}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: padding_multiple must be between 1 (no padding) and 1024"}},
        {"padding 1025", TSR_DEC_MONO, false, {{"padding_multiple", int32_t{1025}}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: padding_multiple must be between 1 (no padding) and 1024"}},
        {"padding 1024", TSR_DEC_MONO, false, {{"padding_multiple", int32_t{1024}}}, {TSR_OK, ""}},
        {"mixed-case format", TSR_DEC_MONO, false, {{"output_format", std::string("Yuv444p16")}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: unknown output_format \"Yuv444p16\""}},
        {"upper-case format", TSR_DEC_MONO, false, {{"output_format", std::string("YUV444PS")}}, {TSR_OK, ""}},
        {"clamp", TSR_DEC_MONO, false, {{"output_clamp", std::string("legal")}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: unknown output_clamp \"legal\""}},
        {"upper-case clamp", TSR_DEC_MONO, false, {{"output_clamp", std::string("LEGAL_YCBCR_BT601")}}, {TSR_OK, ""}},
        {"difference precision", TSR_DEC_MONO, false, {{"color_difference_precision", std::string("Modern")}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: unknown color_difference_precision \"Modern\""}},
        {"scaling precision", TSR_DEC_MONO, false, {{"broadcast_scaling_precision", std::string("")}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: unknown broadcast_scaling_precision \"\""}},
        {"4:4:0 on PAL", TSR_DEC_MONO, false, {{"output_format", std::string("yuv440ps")}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: 4:4:0 output is produced only by line-sequential (SECAM) decodes"}},
        {"SECAM default format", TSR_DEC_MONO, true, {}, {TSR_E_INVALID_ARG, kSecamFormats}},
        {"SECAM RGB", TSR_DEC_MONO, true, {{"output_format", std::string("rgbs")}}, {TSR_E_INVALID_ARG, kSecamFormats}},
        {"SECAM grey", TSR_DEC_MONO, true, {{"output_format", std::string("gray16")}}, {TSR_OK, ""}},
        {"SECAM 4:4:0 with y4m", TSR_DEC_MONO, true,
         {{"output_format", std::string("yuv440p16")}, {"output_y4m_headers", true}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: output_y4m_headers does not support 4:4:0 output"}},
        {"SECAM 4:4:0, 20 lines", TSR_DEC_MONO, true, {{"output_format", std::string("yuv440p16")}}, {TSR_OK, ""}},
        {"SECAM 4:4:0, 21 lines", TSR_DEC_MONO, true,
         {{"output_format", std::string("yuv440ps")}, {"last_active_frame_line", int32_t{21}}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: 4:4:0 output weaves both fields' chroma rows, so the active "
                             "frame-line crop must span a multiple of 4 lines (got 21)"}},
        {"ident mode case", TSR_DEC_SECAM, true,
         {{"output_format", std::string("gray16")}, {"chroma_ident_mode", std::string("Porch")}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: unknown chroma_ident_mode \"Porch\""}},
        {"manual order text", TSR_DEC_SECAM, true,
         {{"output_format", std::string("gray16")}, {"chroma_ident_mode", std::string("manual")},
          {"chroma_ident_manual", std::string("dr")}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: unknown chroma_ident_manual \"dr\""}},
        {"manual order without mode", TSR_DEC_SECAM, true,
         {{"output_format", std::string("gray16")}, {"chroma_ident_manual", std::string("dr_first")}},
         {TSR_E_INVALID_ARG,
          "tsr_decoder_commit: chroma_ident_manual is only meaningful with chroma_ident_mode=\"manual\""}},
        {"manual mode without order", TSR_DEC_SECAM, true,
         {{"output_format", std::string("gray16")}, {"chroma_ident_mode", std::string("manual")}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: chroma_ident_mode=\"manual\" requires chroma_ident_manual "
                             "(\"db_first\" or \"dr_first\")"}},
        {"click level above 1", TSR_DEC_SECAM, true,
         {{"output_format", std::string("gray16")}, {"chroma_click_nr_level", 1.5}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: chroma_click_nr_level must be in [0.0, 1.0]"}},
        {"click level NaN", TSR_DEC_SECAM, true,
         {{"output_format", std::string("gray16")}, {"chroma_click_nr_level", nan}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: chroma_click_nr_level must be in [0.0, 1.0]"}},
        {"dip threshold negative", TSR_DEC_SECAM, true,
         {{"output_format", std::string("gray16")}, {"chroma_click_env_dip_db", -3.0}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: chroma_click_env_dip_db must be a positive threshold"}},
        {"overshoot with level 0", TSR_DEC_SECAM, true,
         {{"output_format", std::string("gray16")}, {"chroma_click_nr_level", 0.0},
          {"chroma_click_freq_overshoot", 3.0}},
         {TSR_E_INVALID_ARG,
          "tsr_decoder_commit: chroma_click_freq_overshoot is only meaningful when chroma_click_nr_level > 0"}},
        {"level -0.0 passes the checks", TSR_DEC_SECAM, true,
         {{"output_format", std::string("gray16")}, {"chroma_click_nr_level", -0.0}}, {TSR_OK, ""}},
        {"cg iterations", TSR_DEC_ZEL2D, false, {{"zel_cg_iterations", int32_t{-1}}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: zel_cg_iterations must be >= 0 (0 decodes with the holographic init "
                             "alone)"}},
        {"temporal strength", TSR_DEC_ZEL3D, false, {{"zel_temporal_strength", -std::numeric_limits<double>::infinity()}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: zel_temporal_strength must be >= 0 (0 adapts to the measured Y/C "
                             "ambiguity)"}},
        {"last sample at width", TSR_DEC_MONO, false, {{"last_active_sample", SmallCapture::width}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: active sample crop must satisfy 0 <= first_active_sample <= "
                             "last_active_sample < field_width"}},
        {"last sample at int max", TSR_DEC_MONO, false, {{"last_active_sample", std::numeric_limits<int32_t>::max()}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: active sample crop must satisfy 0 <= first_active_sample <= "
                             "last_active_sample < field_width"}},
        {"whole row", TSR_DEC_MONO, false,
         {{"first_active_sample", int32_t{0}}, {"last_active_sample", SmallCapture::width - 1}}, {TSR_OK, ""}},
        {"first line after last", TSR_DEC_MONO, false, {{"first_active_frame_line", int32_t{21}}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: active frame-line crop must satisfy 0 <= first_active_frame_line <= "
                             "last_active_frame_line < (2 * field_height) - 1"}},
        {"last line past the frame", TSR_DEC_MONO, false, {{"last_active_frame_line", int32_t{23}}},
         {TSR_E_INVALID_ARG, "tsr_decoder_commit: active frame-line crop must satisfy 0 <= first_active_frame_line <= "
                             "last_active_frame_line < (2 * field_height) - 1"}},
        {"neural kind without model", TSR_DEC_MERVIK2_COLOR_CNN, false, {},
         {TSR_E_NN_MODEL_LOAD, "tsr_decoder_commit: NN decoder kind requires tsr_decoder_set_nn_model first"}},
        {"unknown kind", 99, false, {}, kUnknownKind},
        {"none kind", TSR_DEC_NONE, false, {{"output_format", std::string("rgbs")}}, {TSR_OK, ""}},
    };
    for (const CommitCase& c : cases) {
        // Opened anew for each case, because the standard differs between cases and a commit
        // changes the video's field order.
        VideoPtr video = openCapture(c.secam);
        DecoderHandle decoder = createDecoder(video.get(), c.kind);
        cropSmall(decoder.get());
        // Every setter must succeed, even for padding 0 or NaN, so that the refusal is known to
        // come from the commit.
        for (const Option& option : c.options) ASSERT_EQ(setOption(decoder.get(), option), TSR_OK) << c.label;
        EXPECT_EQ(outcome(tsr_decoder_commit(decoder.get())), c.expected) << c.label;
        tsr_decoder_output_info info{};
        // Output info must be available exactly when the commit succeeded, so a refused handle
        // cannot pass for a committed one.
        EXPECT_EQ(tsr_decoder_get_output_info(decoder.get(), &info) == TSR_OK, c.expected.status == TSR_OK) << c.label;
    }
}

TEST_F(DecoderHandleTest, FailedCommitLeavesTheHandleOpenForAnotherTry) {
    VideoPtr video = openCapture();
    DecoderHandle decoder = createDecoder(video.get(), TSR_DEC_MONO);
    cropSmall(decoder.get());
    // The setter takes 0 without complaint; the commit is what rejects it.
    ASSERT_EQ(tsr_decoder_set_option_i32(decoder.get(), "padding_multiple", 0), TSR_OK);
    EXPECT_EQ(tsr_decoder_commit(decoder.get()), TSR_E_INVALID_ARG);
    tsr_decoder_output_info info{};
    // The failed commit must leave no half-made output description behind.
    EXPECT_EQ(outcome(tsr_decoder_get_output_info(decoder.get(), &info)),
              (Outcome{TSR_E_INVALID_ARG, "tsr_decoder_get_output_info: tsr_decoder_commit not called"}));
    // Replaces the bad value on the same handle, with the crop from before the failure still in
    // force.
    ASSERT_EQ(tsr_decoder_set_option_i32(decoder.get(), "padding_multiple", 8), TSR_OK);
    ASSERT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();
    ASSERT_EQ(tsr_decoder_get_output_info(decoder.get(), &info), TSR_OK);
    // 48 × 20 padded to multiples of 8: 48 × 24.
    EXPECT_EQ(info.pixel_format, TSR_PIXEL_YUV444P16);
    EXPECT_EQ(info.width, 48);
    EXPECT_EQ(info.height, 24);
    EXPECT_EQ(info.plane_count, 3);
    EXPECT_EQ(info.frame_count, 4);
}

TEST_F(DecoderHandleTest, ThreadCountBelowOneMeansTheHardwareThreadCount) {
    VideoPtr video = openCapture();
    const unsigned hardware = std::thread::hardware_concurrency();
    // Covers zero, a negative count and an explicit one.
    for (int32_t requested : {0, -5, 3}) {
        DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, "grays", requested);
        // A request of 3 gives 3, while 0 and -5 give the hardware count. hardware_concurrency may
        // return 0 when the count is unknown, and then 2 is expected.
        const size_t expected = requested >= 1 ? static_cast<size_t>(requested) : (hardware ? hardware : 2);
        // There are as many decoder instances as pool threads, so the two sizes have to agree.
        EXPECT_EQ(decoder->instances.size(), expected) << requested;
        EXPECT_EQ(static_cast<size_t>(decoder->pool->size()), expected) << requested;
    }
}

// The field order is kept on the video, not on the decoder, so one decoder's commit can affect
// whatever uses the same video afterwards.
TEST_F(DecoderHandleTest, EveryCommitSetsTheFieldOrder) {
    VideoPtr video = openCapture();
    tsr_video_info info{};
    // True comes first on purpose: the second commit then has to turn the flag from 0 back to 1,
    // which would fail if false were treated as nothing to do.
    for (bool reverse : {true, false}) {
        DecoderHandle decoder = createDecoder(video.get(), TSR_DEC_NONE);
        cropSmall(decoder.get());
        ASSERT_EQ(tsr_decoder_set_option_bool(decoder.get(), "reverse_field_order", reverse), TSR_OK);
        ASSERT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK);
        ASSERT_EQ(tsr_video_get_info(video.get(), &info), TSR_OK);
        EXPECT_EQ(info.is_first_field_first, reverse ? 0 : 1);
    }
    // This decoder never sets the option and is committed twice. The default order must hold after
    // both commits, and the temporary handle lives until the statement ends.
    ASSERT_EQ(tsr_decoder_commit(committedDecoder(video.get()).get()), TSR_OK);
    ASSERT_EQ(tsr_video_get_info(video.get(), &info), TSR_OK);
    EXPECT_EQ(info.is_first_field_first, 1);
}

// A commit alone yields no thresholds. The status is unsupported rather than invalid argument,
// because the handle and both outputs are valid and only the decode is lacking.
TEST_F(DecoderHandleTest, ClickThresholdsNeedADecodeThatRanClickRepair) {
    VideoPtr video = openCapture();
    DecoderHandle decoder = committedDecoder(video.get());
    double dip = 0.0;
    double overshoot = 0.0;
    EXPECT_EQ(outcome(tsr_decoder_get_chroma_click_thresholds(decoder.get(), &dip, &overshoot)),
              (Outcome{TSR_E_UNSUPPORTED,
                       "tsr_decoder_get_chroma_click_thresholds: no decode has run with chroma_click_nr_level > 0"}));
}

}  // namespace
}  // namespace tsr::test
