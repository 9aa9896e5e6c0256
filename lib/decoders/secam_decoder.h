#pragma once
#include <complex>
#include <memory>
#include <vector>

#include "decoders/decoder.h"
#include "decoders/secam_band.h"
#include "decoders/secam_clicks.h"
#include "decoders/secam_deemphasis.h"
#include "decoders/secam_ident.h"
#include "output/color_conversion.h"

namespace tsr::decoders::secam {

// SECAM: per field row, the FM chroma band is isolated and demodulated to a deviation, cleared
// of clicks, de-emphasised and scaled into U (Db rows) or V (Dr rows); luma is the composite
// less the chroma band. The Db/Dr order is identified per field. Output is 4:4:0.
class SecamDecoder : public Decoder {
public:
    struct SecamConfiguration {
        metadata::VideoParameters videoParameters;
        double chromaGain = 1.0;
        int32_t identMode = 0;    // an IdentMode
        int32_t manualOrder = 0;  // 0 Db first, 1 Dr first
        double clickNrLevel = 1.0;
        double clickEnvDipDb = 0.0;       // 0: automatic
        double clickFreqOvershoot = 0.0;  // 0: automatic
        color::ColorConversion colorConversion;
    };
    using FieldIdent = secam::FieldIdent;

    explicit SecamDecoder(const SecamConfiguration& configuration);
    ~SecamDecoder() override;

    bool configure(const metadata::VideoParameters& videoParameters) override;
    void decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                      std::vector<output::ComponentFrame>& componentFrames) override;

    // Decodes one field into its rows of the frame, which decodeFrames has prepared; throws
    // std::runtime_error when either does not match the configured geometry.
    void decodeField(const SourceField& field, output::ComponentFrame& frame, FieldIdent& ident);

    const SecamConfiguration& configuration() const { return config_; }
    // How far the porches put the carriers from their rest frequencies (Hz), as last re-centred.
    double carrierOffset() const { return carrierOffset_; }

private:
    void filterField(const SourceField& field);
    void measureLines();
    bool measureCarriers(double reference, bool firstPass, FieldIdent& ident);
    void normaliseDeviations(const FieldIdent& ident);
    void writeRows(const SourceField& field, output::ComponentFrame& frame, const LineRange& active, int32_t s);

    SecamConfiguration config_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    double sampleRate_ = 0.0;
    double carrierOffset_ = 0.0;
    int32_t porchStart_ = 0;
    int32_t porchEnd_ = 0;
    double lastDb_ = 0.0;
    double lastDr_ = 0.0;
    bool lastMeasured_ = false;
    std::unique_ptr<SecamBand> band_;
    std::unique_ptr<SecamDeemphasis> deemphasis_;
    // Per-field working planes, width × height each.
    std::vector<std::complex<double>> z_;
    std::vector<double> envelope_;  // |z|
    std::vector<double> chroma_;
    std::vector<double> frequency_;
    std::vector<double> deviation_;
    std::vector<double> deemphasised_;  // one row
    std::vector<LineMeasure> lines_;
    std::vector<uint8_t> isDr_;
    std::vector<double> scratch_;
    ClickScratch clickScratch_;
};

}  // namespace tsr::decoders::secam
