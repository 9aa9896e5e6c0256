/*
 * Freezes a picture by owning it and asking it for field time 0 whatever instant the caller gives,
 * with the frame row passed through unchanged.
 */
#include "synth/picture.h"

namespace tsr::synth {
namespace {

class Still final : public Picture {
public:
    explicit Still(std::unique_ptr<Picture> moving) : moving_(std::move(moving)) {}
    void row(int frameRow, int, std::span<Rgb> out) const override { moving_->row(frameRow, 0, out); }

private:
    std::unique_ptr<Picture> moving_;
};

}  // namespace

std::unique_ptr<Picture> makeStill(std::unique_ptr<Picture> moving) { return std::make_unique<Still>(std::move(moving)); }

}  // namespace tsr::synth
