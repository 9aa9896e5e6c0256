#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "dropout/vbi_decoder.h"

namespace {

using tsr::dropout::VbiDecoder;
using DiscType = VbiDecoder::DiscType;
using SoundMode = VbiDecoder::SoundMode;

// One set of words and the numbers expected from it. In the results, -1 means that the value is
// absent, which keeps it apart from a genuine 0 such as hour 0.
struct NumberCase {
    const char* name;
    std::array<int32_t, 3> codes;
    DiscType type;
    int32_t picNo;
    int32_t chNo;
    std::array<int32_t, 4> clv;  // hours, minutes, seconds, picture
};

TEST(VbiDecoder, NumbersAndTimeCodes) {
    // In 0x8BE207 the digit B stands for tens of seconds 11 - 10 = 1, followed by 2 for the units
    // and 07 for the picture; 0xF0DD11 adds hour 0 and minute 11. A tens digit below A, as in
    // 0x80E207, voids the code. Of the real values, 15729156 is 0xF00204, picture 204, and 8920541
    // is 0x881DDD, which must give chapter 1 and not 81.
    const NumberCase cases[] = {
        {"cav picture on 17", {0, 0xF01234, 0}, DiscType::cav, 1234, -1, {-1, -1, -1, -1}},
        {"nibble above 9", {0, 0xF0123A, 0}, DiscType::unknownDiscType, -1, -1, {-1, -1, -1, -1}},
        {"line 18 overrides 17", {0, 0xF00001, 0xF00002}, DiscType::cav, 2, -1, {-1, -1, -1, -1}},
        {"bad 18 keeps 17", {0, 0xF00001, 0xF0000F}, DiscType::cav, 1, -1, {-1, -1, -1, -1}},
        {"complete clv code", {0x8BE207, 0xF0DD11, 0}, DiscType::clv, -1, -1, {0, 11, 12, 7}},
        {"clv seconds need tens >= 10", {0x80E207, 0, 0}, DiscType::unknownDiscType, -1, -1,
         {-1, -1, -1, -1}},
        {"clv hours above 9", {0, 0xFADD11, 0}, DiscType::unknownDiscType, -1, -1,
         {-1, -1, -1, -1}},
        {"clv disc code", {0, 0x87FFFF, 0}, DiscType::clv, -1, -1, {-1, -1, -1, -1}},
        {"chapter", {0, 0, 0x823DDD}, DiscType::unknownDiscType, -1, 23, {-1, -1, -1, -1}},
        {"real pal field 1", {9152512, 15729156, 15729156}, DiscType::cav, 204, -1,
         {-1, -1, -1, -1}},
        {"real pal field 2", {9152512, 8920541, 8920541}, DiscType::unknownDiscType, -1, 1,
         {-1, -1, -1, -1}},
        {"real pal field 3", {9152512, 15729157, 15729157}, DiscType::cav, 205, -1,
         {-1, -1, -1, -1}},
        {"no codes", {-1, -1, -1}, DiscType::unknownDiscType, -1, -1, {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = VbiDecoder::decode(c.codes[0], c.codes[1], c.codes[2]);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.picNo, c.picNo);
        EXPECT_EQ(r.chNo, c.chNo);
        EXPECT_EQ((std::array{r.clvHr, r.clvMin, r.clvSec, r.clvPicNo}), c.clv);
    }
}

TEST(VbiDecoder, MarkersAndUserCodes) {
    EXPECT_TRUE(VbiDecoder::decode(0, 0, 0x88FFFF).leadIn);
    EXPECT_TRUE(VbiDecoder::decode(0, 0x80EEEE, 0).leadOut);
    EXPECT_FALSE(VbiDecoder::decode(0x80EEEE, 0, 0).leadOut);
    const auto stop = VbiDecoder::decode(0x82CFFF, 0, 0);
    EXPECT_TRUE(stop.picStop);
    // A picture stop is enough to mark the disc as CAV, even without a picture number.
    EXPECT_EQ(stop.type, DiscType::cav);

    // The digit after the leading 8 and the three digits after the D form the user code. The last
    // three may be hex, as in 500A, but a first digit of 8 is rejected and leaves the text empty.
    const std::pair<int32_t, const char*> userCodes[] = {
        {0x80D123, "0123"}, {0x85D00A, "500A"}, {0x87DFFF, "7FFF"}, {0x88D123, ""}};
    for (const auto& [code, text] : userCodes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(VbiDecoder::decode(code, 0, 0).userCode, text);
    }
}

TEST(VbiDecoder, ProgrammeStatusCode) {
    // 0x8DC switches CX on and 0x8BA leaves it off. With the remaining bits zero the disc reads as
    // 12-inch, side one, without teletext or digital video, and in stereo under both readings.
    const auto plain = VbiDecoder::decode(0x8DC000, 0, 0);
    EXPECT_TRUE(plain.parity);
    EXPECT_TRUE(plain.isTwelveInch);
    EXPECT_TRUE(plain.isSideOne);
    EXPECT_FALSE(plain.hasTeletext);
    EXPECT_FALSE(plain.isDigital);
    EXPECT_EQ(plain.soundMode, SoundMode::stereo);
    EXPECT_TRUE(plain.cx);
    EXPECT_FALSE(plain.copyAm2);
    EXPECT_TRUE(plain.standardAm2);
    EXPECT_EQ(plain.soundModeAm2, SoundMode::stereo);

    // The low bits 002 break the parity; the code is still decoded and the failure shows in the
    // parity flag.
    const auto badParity = VbiDecoder::decode(0x8BA002, 0, 0);
    EXPECT_FALSE(badParity.parity);
    EXPECT_FALSE(badParity.cx);

    // 8-inch, side 2, teletext, digital video, b8 (copy permitted) and b6 set.
    const auto busy = VbiDecoder::decode(0x8BAF40, 0, 0);
    EXPECT_FALSE(busy.isTwelveInch);
    EXPECT_FALSE(busy.isSideOne);
    EXPECT_TRUE(busy.hasTeletext);
    EXPECT_TRUE(busy.isDigital);
    EXPECT_TRUE(busy.copyAm2);
    EXPECT_EQ(busy.soundMode, SoundMode::stereo_stereo);  // 4·b8
    EXPECT_FALSE(busy.standardAm2);                        // amendment-2 status 4·b6
    EXPECT_EQ(busy.soundModeAm2, SoundMode::futureUse);
}

TEST(VbiDecoder, AudioStatusTables) {
    struct Row {
        bool dump, fmFm;
        SoundMode mode;
    };
    // Indexed by the four-bit status built in the loop. From 8 up the programme is a dump, and
    // entries 4 to 7 and 12 to 15 are FM-FM multiplex.
    const Row table[16] = {
        {false, false, SoundMode::stereo},          {false, false, SoundMode::mono},
        {false, false, SoundMode::futureUse},       {false, false, SoundMode::bilingual},
        {false, true, SoundMode::stereo_stereo},    {false, true, SoundMode::stereo_bilingual},
        {false, true, SoundMode::crossChannelStereo}, {false, true, SoundMode::bilingual_bilingual},
        {true, false, SoundMode::mono_dump},        {true, false, SoundMode::mono_dump},
        {true, false, SoundMode::futureUse},        {true, false, SoundMode::mono_dump},
        {true, true, SoundMode::stereo_dump},       {true, true, SoundMode::stereo_dump},
        {true, true, SoundMode::bilingual_dump},    {true, true, SoundMode::bilingual_dump},
    };
    for (int status = 0; status < 16; ++status) {
        SCOPED_TRACE(status);
        // status = 8·b7 + 4·b8 + 2·b5 + b4
        const int32_t code = 0x8DC000 | ((status >> 3) & 1) << 7 | ((status >> 2) & 1) << 8 |
                             ((status >> 1) & 1) << 5 | (status & 1) << 4;
        const auto r = VbiDecoder::decode(code, 0, 0);
        EXPECT_EQ(r.isProgrammeDump, table[status].dump);
        EXPECT_EQ(r.isFmFmMultiplex, table[status].fmFm);
        EXPECT_EQ(r.soundMode, table[status].mode);
    }
    // Amendment-2 status = 8·b7 + 4·b6 + 2·b5 + b4.
    const std::pair<int32_t, SoundMode> am2[] = {{0x00, SoundMode::stereo},
                                                 {0x10, SoundMode::mono},
                                                 {0x30, SoundMode::bilingual},
                                                 {0x80, SoundMode::mono_dump},
                                                 {0x20, SoundMode::futureUse},
                                                 {0xF0, SoundMode::futureUse}};
    for (const auto& [bits, mode] : am2) {
        SCOPED_TRACE(bits);
        const auto r = VbiDecoder::decode(0x8DC000 | bits, 0, 0);
        EXPECT_EQ(r.soundModeAm2, mode);
        EXPECT_EQ(r.standardAm2, mode != SoundMode::futureUse);
    }
}

TEST(VbiDecoder, FrameMergesFields) {
    // The real PAL frame 1: numbers come from the first field, so its chapter stays absent.
    const auto real = VbiDecoder::decodeFrame(9152512, 15729156, 15729156, 9152512, 8920541, 8920541);
    EXPECT_EQ(real.type, DiscType::cav);
    EXPECT_EQ(real.picNo, 204);
    EXPECT_EQ(real.chNo, -1);
    EXPECT_TRUE(real.parity);

    // With nothing in the first field, the picture number, disc type, user code and lead-in flag
    // must come from the second.
    const auto fromSecond = VbiDecoder::decodeFrame(-1, -1, -1, 0x80D123, 0xF00500, 0x88FFFF);
    EXPECT_EQ(fromSecond.picNo, 500);
    EXPECT_EQ(fromSecond.type, DiscType::cav);
    EXPECT_EQ(fromSecond.userCode, "0123");
    EXPECT_TRUE(fromSecond.leadIn);

    // The first field supplies hour and minute. The second holds seconds 12 and picture 07, which
    // must not be used to complete the time code.
    const auto clv = VbiDecoder::decodeFrame(0, 0xF0DD11, 0, 0x8BE207, 0, 0);
    EXPECT_EQ(clv.clvMin, 11);
    EXPECT_EQ(clv.clvSec, -1);  // the first field has numbers, so none come from the second
    EXPECT_EQ(clv.type, DiscType::clv);
}

TEST(VbiDecoder, BcdAndParity) {
    int32_t value = -1;
    EXPECT_TRUE(VbiDecoder::decodeBCD(0x1234, value));
    EXPECT_EQ(value, 1234);
    // Zero is a valid BCD number and not a failure; a digit above 9, as in 0xA0, is.
    EXPECT_TRUE(VbiDecoder::decodeBCD(0, value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(VbiDecoder::decodeBCD(0xA0, value));
    EXPECT_EQ(value, 0);
    // Parity is true for an odd number of set bits: 0x10 has one, 0x30 two and 0x70 three.
    EXPECT_TRUE(VbiDecoder::parity(0x10));
    EXPECT_FALSE(VbiDecoder::parity(0x30));
    EXPECT_TRUE(VbiDecoder::parity(0x70));
}

}  // namespace
