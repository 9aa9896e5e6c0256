#include "output/component_frame.h"

#include <algorithm>

namespace tsr::output {

void ComponentFrame::init(const metadata::VideoParameters& videoParameters, bool lumaOnly) {
    width = std::max(videoParameters.fieldWidth, 0);
    height = std::max(2 * videoParameters.fieldHeight - 1, 0);
    chromaRowComponent.clear();
    clickSpans.clear();
    lineSequential = false;
    chromaIdent = {};
    clickThresholds = {};

    const size_t size = static_cast<size_t>(width) * height;
    y.assign(size, 0.0);
    if (lumaOnly) {
        std::vector<double>().swap(u);
        std::vector<double>().swap(v);
    } else {
        u.assign(size, 0.0);
        v.assign(size, 0.0);
    }
}

}  // namespace tsr::output
