// decode_4fsc_video with the ZEL decoder: the host frame holds the library's planes.
#include <gtest/gtest.h>

#include "library_reference.h"
#include "plugin_fixtures.h"
#include "vs_host.h"

namespace tsr::test {
namespace {

TEST(DecodeZel, BothKindsGiveTheLibraryFrames) {
    const struct {
        const char* name;
        int32_t kind;
    } kinds[] = {{"zel2d", TSR_DEC_ZEL2D}, {"zel3d", TSR_DEC_ZEL3D}};
    for (const auto& k : kinds) {
        // Names the decoder in failures that are raised inside the comparison helper.
        SCOPED_TRACE(k.name);
        VsCore host;
        Args args;
        args.set("composite_or_luma_source", palCapture()).set("decoder", k.name).set("color_family", "yuv");
        const Result result = host.invoke("decode_4fsc_video", args);
        ASSERT_EQ(result.error, "");
        const Frame frame = result.clip.frame(1);
        ASSERT_TRUE(frame.ok()) << frame.error();
        LibraryDecode(palCapture(), k.kind, "yuv444ps", {0, 947, 23, 623})
            .expectSamePlanes(frame, 1, {TSR_PLANE_Y, TSR_PLANE_CB, TSR_PLANE_CR});
    }
}

}  // namespace
}  // namespace tsr::test
