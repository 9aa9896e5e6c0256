// What the SECAM decoder refuses.
#include <gtest/gtest.h>

#include <stdexcept>

#include "secam_fixture.h"

namespace {

// The decoder accepts or refuses a source by its video system alone: the two attempts differ in
// nothing else.
TEST(SecamDecoder, ConfiguresForSecamOnly) {
    // Plain auto takes a copy, so changing the system below leaves the capture's own parameters as
    // they were.
    auto p = tsr::test::secamCapture(tsr::synth::Pattern::Flat, {}, 1).metadata.getVideoParameters();
    EXPECT_TRUE(tsr::test::secamDecoder(p));
    p.system = tsr::metadata::VideoSystem::PAL;
    EXPECT_FALSE(tsr::test::secamDecoder(p));
    EXPECT_STREQ(tsr_last_error(), "This decoder is for SECAM video sources only");
}

TEST(SecamDecoder, RefusesAFieldOfAnotherSize) {
    const auto& capture = tsr::test::secamCapture(tsr::synth::Pattern::Flat, {}, 1);
    tsr::decoders::registry::OptionMaps maps;
    auto built = tsr::decoders::registry::build(TSR_DEC_SECAM, maps);
    auto& decoder = dynamic_cast<tsr::decoders::secam::SecamDecoder&>(*built);
    tsr::output::ComponentFrame frame;
    tsr::decoders::secam::FieldIdent ident;
    // This has to come before configure(), since it checks that decoding without a configuration
    // throws.
    EXPECT_THROW(decoder.decodeField({}, frame, ident), std::runtime_error) << "not configured";
    ASSERT_TRUE(decoder.configure(capture.metadata.getVideoParameters()));
    // The frame is set up in full first, so that the short field is the only thing left to refuse.
    frame.init(capture.metadata.getVideoParameters(), false);
    frame.chromaRowComponent.assign(static_cast<size_t>(frame.height), -1);
    tsr::decoders::SourceField shortField;
    shortField.data.assign(1000, 0);
    EXPECT_THROW(decoder.decodeField(shortField, frame, ident), std::runtime_error);
}

}  // namespace
