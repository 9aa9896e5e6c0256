// A SECAM capture through decode_4fsc_video: the automatic decoder, a 4:4:0 clip and the line
// identification property.
#include <gtest/gtest.h>

#include <string>

#include "plugin_fixtures.h"
#include "vs_host.h"

namespace tsr::test {
namespace {

// With no decoder argument the plugin has to recognise SECAM from the capture itself. The
// subsampling values are powers of two, so 0 across and 1 down mean chroma of full width and half
// height: 288 rows for 576.
TEST(SecamDecode, AutomaticDecoderGivesA440Clip) {
    const std::string path = synthCapture("secam", synthOptions(synth::Standard::Secam));
    VsCore host;
    Args args;
    args.set("composite_or_luma_source", path);
    const Result result = host.invoke("decode_4fsc_video", args);
    ASSERT_EQ(result.error, "");
    const VSVideoInfo& vi = result.clip.info();
    EXPECT_EQ(vi.format.colorFamily, cfYUV);
    EXPECT_EQ(vi.format.sampleType, stFloat);
    EXPECT_EQ(vi.format.subSamplingW, 0);
    EXPECT_EQ(vi.format.subSamplingH, 1);
    EXPECT_EQ(vi.width, 948);
    EXPECT_EQ(vi.height, 576);

    // synthOptions makes two frames unless told otherwise, so these are all the frames of the
    // clip.
    for (int n : {0, 1}) {
        const Frame frame = result.clip.frame(n);
        ASSERT_TRUE(frame.ok()) << frame.error();
        EXPECT_EQ(frame.integer("_ChromaLocation"), 2);
        // Either component may come first; the test only requires that the property names one of
        // the two.
        const std::string first = frame.text("AnalogSecamFirstRowComponent");
        EXPECT_TRUE(first == "Db" || first == "Dr") << first;
    }
}

}  // namespace
}  // namespace tsr::test
