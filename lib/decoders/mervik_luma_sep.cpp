#include "decoders/mervik_luma_sep.h"

#include <algorithm>
#include <stdexcept>

#include "decoders/chroma_filters.h"

namespace tsr::decoders::mervik {

namespace {

constexpr const char* kName = "mervik2_luma_sep";

}  // namespace

void MervikLumaSepDecoder::decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex,
                                        int32_t endIndex, std::vector<output::ComponentFrame>& componentFrames) {
    engine(kName);
    checkDecodeRequest(params_, inputFields, startIndex, endIndex, componentFrames);
    const int32_t height = params_.fieldHeight, width = params_.fieldWidth;
    for (size_t n = 0; n < componentFrames.size(); ++n) {
        output::ComponentFrame& frame = componentFrames[n];
        frame.init(params_, false);
        const SourceField* fields[2] = {&inputFields[startIndex + 2 * n], &inputFields[startIndex + 2 * n + 1]};
        auto samplesOf = [&](int32_t line) { return fields[line % 2]->data.data() + static_cast<size_t>(line / 2) * width; };
        if (frameMode_) {
            input_.resize(static_cast<size_t>(2) * height * width);
            for (int32_t line = 0; line < 2 * height; ++line)
                std::transform(samplesOf(line), samplesOf(line) + width, input_.begin() + static_cast<size_t>(line) * width,
                               [](uint16_t s) { return static_cast<float>(s / kFullScale); });
            separateLuma(2 * height, 0, 1, frame);
        } else {
            for (int32_t parity = 0; parity < 2; ++parity) {
                input_.resize(static_cast<size_t>(height) * width);
                // checkDecodeRequest has made sure that the field holds at least this many
                // samples; extra ones are ignored.
                std::transform(fields[parity]->data.begin(), fields[parity]->data.begin() + input_.size(),
                               input_.begin(), [](uint16_t s) { return static_cast<float>(s / kFullScale); });
                separateLuma(height, parity, 2, frame);
            }
        }
        for (int32_t line = std::max(params_.firstActiveFrameLine, 0);
             line <= std::min(params_.lastActiveFrameLine, frame.height - 1); ++line)
            demodulateRow(*fields[line % 2], line / 2, frame, line);
    }
}

void MervikLumaSepDecoder::separateLuma(int32_t rows, int32_t firstLine, int32_t step, output::ComponentFrame& frame) {
    const int32_t width = params_.fieldWidth;
    const auto result = engine(kName).run({{input_.data(), {1, 1, rows, width}, ""}}, {});
    if (result->count() == 0) throw std::runtime_error("mervik2_luma_sep: inference produced no outputs");
    // The luma picture is read as rows × width: a smaller output would be read out of bounds.
    size_t count = 1;
    // Only the element count matters, so the model may leave out the leading dimensions of 1.
    // Negative dimensions count as 0, which keeps them from becoming huge when cast.
    for (int64_t d : result->shape(0)) count *= static_cast<size_t>(std::max<int64_t>(d, 0));
    if (count != static_cast<size_t>(rows) * width)
        throw std::runtime_error("mervik2_luma_sep: unexpected output tensor shape");
    const float* luma = result->data(0);
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t line = firstLine + step * row;
        // The two fields together can have a row more than the frame has lines; the surplus is not
        // written.
        if (line >= frame.height) break;
        std::transform(luma + static_cast<size_t>(row) * width, luma + static_cast<size_t>(row + 1) * width,
                       frame.yRow(line), [](float l) { return l * kFullScale; });
    }
}

// Sample-and-hold demodulation of composite minus luma: each sample updates the component its
// carrier phase carries and keeps the other.
void MervikLumaSepDecoder::demodulateRow(const SourceField& field, int32_t fieldRow, output::ComponentFrame& frame,
                                         int32_t line) {
    // For a field phase outside 1 to 4 the first row's sign is taken as -1.
    const int sigma = lineSign(field.field.fieldPhaseID, fieldRow, -1);
    const uint16_t* composite = field.data.data() + static_cast<size_t>(fieldRow) * params_.fieldWidth;
    const double* y = frame.yRow(line);
    double* iRow = frame.uRow(line);
    double* qRow = frame.vRow(line);
    const int32_t start = params_.activeVideoStart, end = params_.activeVideoEnd;
    // Both start at zero, so the component that the first active sample does not carry stays 0 for
    // that one sample. With sigma 1, samples at x % 4 = 0, 1, 2, 3 set q = -r, i = r, q = r and i
    // = -r.
    double i = 0.0, q = 0.0;
    for (int32_t x = start; x < end; ++x) {
        const double r = sigma * (composite[x] - y[x]);
        if (kNtscCarrierI[x % 4] != 0) i = r * kNtscCarrierI[x % 4];
        if (kNtscCarrierQ[x % 4] != 0) q = r * kNtscCarrierQ[x % 4];
        iRow[x] = i;
        qRow[x] = q;
    }
    const BurstDeviation deviation = deviationOf(field, fieldRow, sigma);
    if (chromaLowPass_ && end > start) {
        const filter::FIRFilter lowPass{filter::c_colorlp_b};
        filtered_.resize(end - start);
        for (double* component : {iRow, qRow}) {
            lowPass.apply(component + start, filtered_.data(), end - start);
            std::copy(filtered_.begin(), filtered_.end(), component + start);
        }
    }
    for (int32_t x = start; x < end; ++x) rotate(iRow[x], qRow[x], deviation, iRow[x], qRow[x]);
}

}  // namespace tsr::decoders::mervik
