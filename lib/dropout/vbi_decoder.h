#pragma once
#include <cstdint>
#include <string>

namespace tsr::dropout {

// Interprets the three 24-bit LaserDisc codes of VBI lines 16, 17 and 18.
class VbiDecoder {
public:
    enum class DiscType : int32_t { unknownDiscType = 0, clv = 1, cav = 2 };

    // Value 2 is never produced: status 2 means "future use" like status 10.
    enum class SoundMode : int32_t {
        stereo = 0,
        mono = 1,
        bilingual = 3,
        stereo_stereo = 4,
        stereo_bilingual = 5,
        crossChannelStereo = 6,
        bilingual_bilingual = 7,
        mono_dump = 8,
        stereo_dump = 9,
        bilingual_dump = 10,
        futureUse = 11,
    };

    struct Result {
        DiscType type = DiscType::unknownDiscType;
        std::string userCode;
        int32_t picNo = -1;
        int32_t chNo = -1;
        int32_t clvHr = -1;
        int32_t clvMin = -1;
        int32_t clvSec = -1;
        int32_t clvPicNo = -1;
        SoundMode soundMode = SoundMode::futureUse;
        SoundMode soundModeAm2 = SoundMode::futureUse;
        bool leadIn = false;
        bool leadOut = false;
        bool picStop = false;
        bool cx = false;
        bool isTwelveInch = false;
        bool isSideOne = false;
        bool hasTeletext = false;
        bool isProgrammeDump = false;
        bool isFmFmMultiplex = false;
        bool isDigital = false;
        bool parity = false;
        bool copyAm2 = false;
        bool standardAm2 = false;
    };

    static Result decode(int32_t vbi16, int32_t vbi17, int32_t vbi18);
    static Result decodeFrame(int32_t vbi16a, int32_t vbi17a, int32_t vbi18a,
                              int32_t vbi16b, int32_t vbi17b, int32_t vbi18b);

    // Decimal value of the nibbles of bcd read from the least significant one; false when a
    // nibble is above 9 (output untouched).
    static bool decodeBCD(uint32_t bcd, int32_t& output);
    // True when an odd number of bits of value are set.
    static bool parity(uint32_t value);
};

}  // namespace tsr::dropout
