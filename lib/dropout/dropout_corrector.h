#pragma once
#include <cstdint>
#include <vector>

#include "decoders/source_field.h"
#include "dropout/luma_filters.h"
#include "metadata/core.h"

namespace tsr::dropout {

// One frame of another capture of the same material, aligned to the frame being corrected.
struct ExtraSourceFrame {
    decoders::SourceField firstField;
    decoders::SourceField secondField;
    metadata::VideoParameters videoParameters;
    double quality = 0.0;
};

// The caller zeroes it; the corrector only adds.
struct DropoutCorrectionStats {
    int32_t corrected = 0;
    int32_t failed = 0;
    int64_t totalDistance = 0;
};

// Replaces the listed dropout runs of a frame's two fields with samples from the nearest clean
// line of the same field, the other field or another capture.
class DropoutCorrector {
public:
    enum Location : int32_t { visibleLine = 0, colourBurst = 1, unknown = 2 };

    struct DropOutLocation {
        int32_t fieldLine = 0;  // 1-based
        int32_t startx = 0;
        int32_t endx = 0;  // exclusive
        int32_t location = unknown;
    };

    struct Replacement {
        bool isSameField = true;
        int32_t fieldLine = -1;
        int32_t sourceNumber = 0;
        double quality = -1.0;
        int32_t distance = 0;  // in frame lines
    };

    explicit DropoutCorrector(const metadata::VideoParameters& videoParameters);

    void correctFrame(decoders::SourceField& fieldA, decoders::SourceField& fieldB, bool overCorrect,
                      bool intraField, DropoutCorrectionStats* stats);
    // The field whose first-field flag is set is treated as the first field.
    void correctFrame(decoders::SourceField& fieldA, decoders::SourceField& fieldB,
                      const std::vector<ExtraSourceFrame>& extraSources, bool overCorrect,
                      bool intraField, DropoutCorrectionStats* stats);

    // The field's runs with location unknown, clipped to the line (runs off the field's lines
    // are dropped) and, with overCorrect, widened by 24 samples on each side.
    static std::vector<DropOutLocation> populateDropoutsVector(
        const metadata::Field& field, const metadata::VideoParameters& videoParameters,
        bool overCorrect);
    // Classifies runs as burst or picture, splitting a run that crosses the end of the burst and
    // trimming one that runs past the active video.
    std::vector<DropOutLocation> setDropOutLocations(std::vector<DropOutLocation> runs) const;

private:
    // The runs of one field of one source, with an index by field line for the overlap search.
    struct FieldRuns {
        const uint16_t* data = nullptr;
        std::vector<DropOutLocation> runs;
        std::vector<int32_t> firstRunOnLine;  // runs on line l: byLine[first[l] .. first[l + 1])
        std::vector<DropOutLocation> byLine;

        void index(int32_t fieldHeight);
        bool overlapsRunOn(int32_t line, const DropOutLocation& target) const;
    };
    struct Source {
        FieldRuns fields[2];  // first, second
        double quality = 0.0;
        bool available = false;
        int32_t firstUsableLine = 0;
        int32_t lastUsableLine = -1;
    };

    void addSource(const decoders::SourceField& first, const decoders::SourceField& second,
                   const metadata::VideoParameters& videoParameters, double quality, bool overCorrect);
    void correctField(int32_t thisField, uint16_t* target, bool intraField,
                      DropoutCorrectionStats* stats) const;
    Replacement findReplacementLine(int32_t thisField, const DropOutLocation& run, bool burst,
                                    bool intraField) const;
    Replacement findPotentialReplacementLine(const DropOutLocation& run, int32_t searchedField,
                                             bool isSameField, int32_t startOffset, int32_t step,
                                             int32_t sourceNumber) const;
    void correctDropOut(int32_t thisField, uint16_t* target, const DropOutLocation& run,
                        const Replacement& replacement, const Replacement& chromaReplacement) const;
    const uint16_t* lineOf(int32_t thisField, const Replacement& replacement) const;

    metadata::VideoParameters videoParameters_;
    LumaFilterCoeffs lumaCoeffs_;
    // Working state of the frame being corrected; source 0 is that frame.
    std::vector<Source> sources_;
};

}  // namespace tsr::dropout
