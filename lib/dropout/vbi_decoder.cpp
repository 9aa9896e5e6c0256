/*
 * Matches the raw codes of one field's three VBI lines against fixed bit patterns and merges the
 * outcome of a frame's two fields. decode starts from a Result with its numbers at -1 and its
 * flags false, and a pattern that matches overwrites just the members it is about, so whatever is
 * absent keeps its default. The order of the tests matters for type: the CLV patterns run after
 * the CAV ones and win when both match. decodeFrame calls decode once per field and then picks or
 * combines members; no state survives a call.
 */
#include "dropout/vbi_decoder.h"

#include <array>
#include <cstdio>

namespace tsr::dropout {
namespace {

using SoundMode = VbiDecoder::SoundMode;
using Result = VbiDecoder::Result;

uint32_t bit(uint32_t value, int n) { return (value >> n) & 1U; }
uint32_t nibble(uint32_t value, int firstBit) { return (value >> firstBit) & 0xFU; }

// Picture numbers, chapters and CLV hours/minutes may stand on line 17 or 18; line 18 wins.
template <typename Rule>
void fromLine17Or18(uint32_t l17, uint32_t l18, Rule rule) {
    rule(l17);
    rule(l18);
}

struct AudioStatus {
    bool dump;
    bool fmFm;
    SoundMode mode;
};

// Indexed by the four-bit status built in readProgrammeStatus, so the order of the rows matters.
// Status 5 gives stereo_bilingual with fmFm set and dump clear.
constexpr std::array<AudioStatus, 16> audioStatusTable{{
    {false, false, SoundMode::stereo},
    {false, false, SoundMode::mono},
    {false, false, SoundMode::futureUse},
    {false, false, SoundMode::bilingual},
    {false, true, SoundMode::stereo_stereo},
    {false, true, SoundMode::stereo_bilingual},
    {false, true, SoundMode::crossChannelStereo},
    {false, true, SoundMode::bilingual_bilingual},
    {true, false, SoundMode::mono_dump},
    {true, false, SoundMode::mono_dump},
    {true, false, SoundMode::futureUse},
    {true, false, SoundMode::mono_dump},
    {true, true, SoundMode::stereo_dump},
    {true, true, SoundMode::stereo_dump},
    {true, true, SoundMode::bilingual_dump},
    {true, true, SoundMode::bilingual_dump},
}};

// Programme status code, read both the original way and the amendment-2 way.
void readProgrammeStatus(uint32_t l16, Result& r) {
    r.cx = (l16 & 0xFFF000U) == 0x8DC000U;
    r.isTwelveInch = bit(l16, 11) == 0;
    r.isSideOne = bit(l16, 10) == 0;
    r.hasTeletext = bit(l16, 9) != 0;
    r.isDigital = bit(l16, 6) != 0;

    // Bit 8 weighs 4 here, while the amendment-2 reading below gives that weight to bit 6. With
    // bits 8 and 4 set and bits 7 and 5 clear, the status is 4 + 1 = 5.
    const uint32_t status = 8 * bit(l16, 7) + 4 * bit(l16, 8) + 2 * bit(l16, 5) + bit(l16, 4);
    const AudioStatus& audio = audioStatusTable[status];
    r.isProgrammeDump = audio.dump;
    r.isFmFmMultiplex = audio.fmFm;
    r.soundMode = audio.mode;

    // b1, b2 and b3 check b4^b5^b6, b4^b5^b7 and b4^b6^b7; b0 is not checked.
    r.parity = (bit(l16, 1) != 0) == VbiDecoder::parity(l16 & 0x70U) &&
               (bit(l16, 2) != 0) == VbiDecoder::parity(l16 & 0xB0U) &&
               (bit(l16, 3) != 0) == VbiDecoder::parity(l16 & 0xD0U);

    r.copyAm2 = bit(l16, 8) != 0;
    const uint32_t statusAm2 = 8 * bit(l16, 7) + 4 * bit(l16, 6) + 2 * bit(l16, 5) + bit(l16, 4);
    r.standardAm2 = true;
    switch (statusAm2) {
        case 0: r.soundModeAm2 = SoundMode::stereo; break;
        case 1: r.soundModeAm2 = SoundMode::mono; break;
        case 3: r.soundModeAm2 = SoundMode::bilingual; break;
        case 8: r.soundModeAm2 = SoundMode::mono_dump; break;
        default:
            r.standardAm2 = false;
            r.soundModeAm2 = SoundMode::futureUse;
            break;
    }
}

// Lead-in, lead-out, picture stop and user code do not count, so a field with nothing else lets
// decodeFrame take the other field's numbers. A known sound mode does count, even without numbers.
bool hasNoNumbers(const Result& r) {
    return r.picNo == -1 && r.chNo == -1 && r.clvHr == -1 && r.clvMin == -1 && r.clvSec == -1 &&
           r.clvPicNo == -1 && r.soundMode == SoundMode::futureUse &&
           r.soundModeAm2 == SoundMode::futureUse;
}

}  // namespace

bool VbiDecoder::decodeBCD(uint32_t bcd, int32_t& output) {
    int32_t value = 0;
    int32_t scale = 1;
    for (; bcd != 0; bcd >>= 4, scale *= 10) {
        // 0x125 adds 5, then 2 x 10, then 1 x 100, giving 125. Zero skips the loop and decodes as
        // 0.
        const uint32_t digit = bcd & 0xFU;
        if (digit > 9) return false;
        value += static_cast<int32_t>(digit) * scale;
    }
    output = value;
    return true;
}

bool VbiDecoder::parity(uint32_t value) {
    bool odd = false;
    // Clearing the lowest set bit makes the loop run once per set bit: 0x70 flips odd three times
    // and gives true.
    for (; value != 0; value &= value - 1) odd = !odd;
    return odd;
}

VbiDecoder::Result VbiDecoder::decode(int32_t vbi16, int32_t vbi17, int32_t vbi18) {
    Result r;
    // A single -1 beside real codes goes on as 0xFFFFFFFF. It fits the picture number prefix, but
    // its F nibbles fail decodeBCD, and it fits no other pattern.
    if (vbi16 == -1 && vbi17 == -1 && vbi18 == -1) return r;
    const auto l16 = static_cast<uint32_t>(vbi16);
    const auto l17 = static_cast<uint32_t>(vbi17);
    const auto l18 = static_cast<uint32_t>(vbi18);

    if (l17 == 0x88FFFFU || l18 == 0x88FFFFU) r.leadIn = true;
    if (l17 == 0x80EEEEU || l18 == 0x80EEEEU) r.leadOut = true;

    fromLine17Or18(l17, l18, [&](uint32_t code) {
        // The mask drops bit 19, so 0xF80123 reads as picture 123 and the highest number is 79999.
        // The type changes only if the digits decode.
        if ((code & 0xF00000U) == 0xF00000U && decodeBCD(code & 0x7FFFFU, r.picNo))
            r.type = DiscType::cav;
    });
    if (l16 == 0x82CFFFU || l17 == 0x82CFFFU) {
        r.picStop = true;
        r.type = DiscType::cav;
    }
    fromLine17Or18(l17, l18, [&](uint32_t code) {
        if ((code & 0xF00FFFU) == 0x800DDDU) decodeBCD((code >> 12) & 0x7FU, r.chNo);
    });
    fromLine17Or18(l17, l18, [&](uint32_t code) {
        int32_t minutes = 0;
        const uint32_t hours = nibble(code, 16);
        // Minutes go through a local so that hours and minutes change together or not at all.
        // 0xF1DD23 gives 1 hour 23 minutes; as a picture number it was already rejected for its D
        // nibbles.
        if ((code & 0xF0FF00U) == 0xF0DD00U && hours <= 9 && decodeBCD(code & 0xFFU, minutes)) {
            r.clvHr = static_cast<int32_t>(hours);
            r.clvMin = minutes;
            r.type = DiscType::clv;
        }
    });
    if (l17 == 0x87FFFFU) r.type = DiscType::clv;

    const uint32_t statusPrefix = l16 & 0xFFF000U;
    if (statusPrefix == 0x8DC000U || statusPrefix == 0x8BA000U) readProgrammeStatus(l16, r);

    const uint32_t tens = nibble(l16, 16);
    const uint32_t units = nibble(l16, 8);
    int32_t clvPicture = 0;
    // The tens of seconds are stored as A to F, meaning 0 to 5. 0x8CE512 has tens 12 and units 5,
    // hence second 10 x 2 + 5 = 25, and picture 12.
    if ((l16 & 0xF0F000U) == 0x80E000U && tens >= 10 && units <= 9 &&
        decodeBCD(l16 & 0xFFU, clvPicture)) {
        r.clvSec = static_cast<int32_t>(10 * (tens - 10) + units);
        r.clvPicNo = clvPicture;
        r.type = DiscType::clv;
    }

    if ((l16 & 0xF0F000U) == 0x80D000U && nibble(l16, 16) <= 7) {
        char text[8];
        // 0x83D4A1 becomes "34A1": the D that marks the code is left out, and the zero padding
        // keeps the text at four characters.
        std::snprintf(text, sizeof text, "%X%03X", nibble(l16, 16), l16 & 0xFFFU);
        r.userCode = text;
    }
    return r;
}

VbiDecoder::Result VbiDecoder::decodeFrame(int32_t vbi16a, int32_t vbi17a, int32_t vbi18a,
                                           int32_t vbi16b, int32_t vbi17b, int32_t vbi18b) {
    const Result first = decode(vbi16a, vbi17a, vbi18a);
    const Result second = decode(vbi16b, vbi17b, vbi18b);

    // The numbers and sound modes come as a set from one field, so a time code is never pieced
    // together from two. The type, the user code and the flags are chosen separately below.
    Result r = hasNoNumbers(first) ? second : first;
    r.type = first.type != DiscType::unknownDiscType ? first.type : second.type;
    r.userCode = first.userCode.empty() ? second.userCode : first.userCode;
    for (bool Result::*flag : {&Result::leadIn, &Result::leadOut, &Result::picStop, &Result::cx,
                               &Result::isTwelveInch, &Result::isSideOne, &Result::hasTeletext,
                               &Result::isProgrammeDump, &Result::isFmFmMultiplex, &Result::isDigital,
                               &Result::parity, &Result::copyAm2, &Result::standardAm2})
        r.*flag = first.*flag || second.*flag;
    return r;
}

}  // namespace tsr::dropout
