#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "decoders/decoder.h"
#include "pipeline/decoder_handle.h"

namespace tsr::test {

// A decoder whose frame a test writes: stands in for decoders this tree does not build (SECAM's
// line-sequential chroma and click repair) and for decoders that fail.
class FakeDecoder : public decoders::Decoder {
public:
    using Fill = std::function<void(output::ComponentFrame&, const metadata::VideoParameters&)>;

    explicit FakeDecoder(Fill fill) : fill_(std::move(fill)) {}
    bool configure(const metadata::VideoParameters& params) override {
        params_ = params;
        return true;
    }
    void decodeFrames(const std::vector<decoders::SourceField>&, int32_t, int32_t,
                      std::vector<output::ComponentFrame>& frames) override {
        frames.resize(1);
        frames[0].init(params_, false);
        fill_(frames[0], params_);
    }

private:
    Fill fill_;
    metadata::VideoParameters params_;
};

// Replaces every main (or, for a Y/C capture, chroma) instance of a committed handle with a fake.
inline void installFake(tsr_decoder* decoder, const FakeDecoder::Fill& fill, bool chroma = false) {
    for (auto& instance : chroma ? decoder->chromaInstances : decoder->instances) {
        auto fake = std::make_unique<FakeDecoder>(fill);
        fake->configure(decoder->params);
        instance = std::move(fake);
    }
}

}  // namespace tsr::test
