#pragma once
#include <array>
#include <memory>
#include <vector>

#include "decoders/comb.h"
#include "ntsc_fixture.h"

namespace tsr::test {

// Frame buffers of frames frame - 1, frame and frame + 1 of a synthetic capture, loaded and split
// in one and two dimensions, as the comb holds them while decoding the middle one.
struct CombBuffers {
    using Buffer = decoders::comb::Comb::FrameBuffer;

    CombBuffers(const SynthNtsc& clip, const decoders::comb::Comb::Configuration& configuration, int frame)
        : params(clip.params()), config(configuration) {
        const std::vector<decoders::SourceField> fields = clip.fields(frame, 1, 1);
        for (size_t i = 0; i < buffers.size(); ++i) {
            buffers[i] = std::make_unique<Buffer>(params, config);
            buffers[i]->loadFields(fields[2 * i], fields[2 * i + 1]);
            buffers[i]->split1D();
            buffers[i]->split2D();
        }
    }

    Buffer& previous() { return *buffers[0]; }
    Buffer& current() { return *buffers[1]; }
    Buffer& next() { return *buffers[2]; }

    metadata::VideoParameters params;
    decoders::comb::Comb::Configuration config;
    std::array<std::unique_ptr<Buffer>, 3> buffers;
};

}  // namespace tsr::test
