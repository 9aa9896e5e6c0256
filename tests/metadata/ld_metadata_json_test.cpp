/*
 * Checks the whole path between a JSON sidecar and the metadata model, in both directions. Loading
 * parses the members, validates the field count, and then fills in derived values such as line
 * ranges and audio offsets, so tests look at the model as well as at the error text. Round-trip
 * tests write a model, read it back and compare the two models for equality. Random, truncated and
 * corrupted inputs cover what hand-written cases miss, and tests on real captures are skipped when
 * none are present.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "json_document.h"
#include "metadata/ld_metadata_json.h"

using tsr::metadata::LdDecodeMetaData;
using tsr::metadata::VideoSystem;
using tsr::test::document;
using tsr::test::loadJson;

namespace {

// Shaped like a real sidecar: unknown members, decimals where integers belong, every record kind.
const std::string REAL_SHAPED =
    R"({"pcmAudioParameters":{"bits":16,"isLittleEndian":true,"isSigned":true,"sampleRate":44100},)"
    R"("videoParameters":{"numberOfSequentialFields":3,"osInfo":"Linux:6.6 \"x\"","gitBranch":"dev",)"
    R"("gitCommit":"4c27052","system":"PAL-M","fieldWidth":910,"sampleRate":14318181.818181818,)"
    R"("black16bIre":16243.2,"white16bIre":56320.00000000001,"fieldHeight":263,"isMapped":false,)"
    R"("colourBurstStart":74,"colourBurstEnd":110,"activeVideoStart":134,"activeVideoEnd":894,)"
    R"("tapeFormat":"VHS\tSP","isWidescreen":true,"isSubcarrierLocked":true},)"
    R"("fields":[{"isFirstField":true,"syncConf":90,"seqNo":1,"diskLoc":150.4,"fileLoc":3120347040,)"
    R"("medianBurstIRE":17.692,"fieldPhaseID":5,"decodeFaults":0,"vitsMetrics":{"wSNR":34.7,)"
    R"("bPSNR":35.2},"vbi":{"vbiData":[9152512,15729156,15729156]},"audioSamples":881,)"
    R"("efmTValues":24552,"dropOuts":{"startx":[10,60],"endx":[20,70],"fieldLine":[5,5]}},)"
    R"({"isFirstField":false,"seqNo":2,"vbi":{"vbiData":[]},"pad":true,"ntsc":{"isFmCodeDataValid":true,)"
    R"("fmCodeData":1234,"fieldFlag":true,"isVideoIdDataValid":false,"videoIdData":-7,)"
    R"("whiteFlag":true,"ccData0":65,"ccData1":-1e0},"vitc":{"vitcData":[1,2,3,4,5,6,7,8,9]}},)"
    R"({"seqNo":2.5,"cc":{"data0":12,"data1":34},"extra":[{"deep":[true,false,-1.5e-3]}]}]})";

}  // namespace

TEST(JsonMetadata, LoadsARealShapedDocument) {
    const auto result = loadJson(REAL_SHAPED);
    ASSERT_TRUE(result.ok) << result.lastError;
    const LdDecodeMetaData& model = result.model;
    const auto& video = model.getVideoParameters();
    EXPECT_EQ(video.system, VideoSystem::PAL_M);
    EXPECT_EQ(video.numberOfSequentialFields, 3);
    // The document holds 16243.2, which is rounded to fit the integer. It gives no blanking level,
    // so that takes the same value.
    EXPECT_EQ(video.black16bIre, 16243);
    EXPECT_EQ(video.blanking16bIre, 16243);
    EXPECT_EQ(video.white16bIre, 56320);
    EXPECT_EQ(video.fieldWidth, 910);
    EXPECT_EQ(video.sampleRate, 14318181.818181818);
    EXPECT_EQ(video.tapeFormat, "VHS\tSP");
    EXPECT_EQ(video.gitCommit, "4c27052");
    EXPECT_TRUE(video.isWidescreen);
    EXPECT_TRUE(video.isSubcarrierLocked);
    // The document holds neither this frequency nor the two active lines below; they are derived
    // during the load. The frequency is computed, so it is compared with a small tolerance, unlike
    // the sample rate, which is read directly.
    EXPECT_DOUBLE_EQ(video.fSC, 3575611.888111888);
    EXPECT_EQ(video.firstActiveFrameLine, 39);
    EXPECT_EQ(video.lastActiveFrameLine, 524);
    EXPECT_EQ(model.getPcmAudioParameters().sampleRate, 44100.0);
    EXPECT_EQ(model.getPcmAudioParameters().bits, 16);
    ASSERT_EQ(model.getNumberOfFields(), 3);

    // Field numbers start at 1.
    const auto& first = model.getField(1);
    // 3120347040 is above the 32-bit limit of 2147483647, so file offsets need 64 bits.
    EXPECT_EQ(first.fileLoc, 3120347040LL);
    EXPECT_EQ(first.fieldPhaseID, 5);
    EXPECT_TRUE(first.vitsMetrics.inUse);
    EXPECT_EQ(first.vitsMetrics.wSNR, 34.7);
    EXPECT_EQ(first.vbi.vbiData, (std::array<int32_t, 3>{9152512, 15729156, 15729156}));
    // The gap here is 60 - 20 = 40, which concatenation would have merged into one run.
    ASSERT_EQ(first.dropOuts.size(), 2u) << "runs are read as they are, not concatenated";
    EXPECT_EQ(first.dropOuts.endx(1), 70);
    EXPECT_FALSE(first.ntsc.inUse);

    const auto& second = model.getField(2);
    // The vbi object is there but its array is empty: presence alone marks the record as in use,
    // and the missing values stay zero.
    EXPECT_TRUE(second.vbi.inUse);
    EXPECT_EQ(second.vbi.vbiData, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_TRUE(second.pad);
    EXPECT_TRUE(second.ntsc.inUse);
    EXPECT_EQ(second.ntsc.fmCodeData, 1234);
    EXPECT_EQ(second.ntsc.videoIdData, -7);
    // This field has no "cc" object. Its caption data sits in ccData0 and ccData1 inside "ntsc"
    // and ends up in the same record that "cc" fills for the third field.
    EXPECT_TRUE(second.cc.inUse);
    EXPECT_EQ(second.cc.data0, 65);
    EXPECT_EQ(second.cc.data1, -1);
    // The array has nine entries; the ninth is dropped.
    EXPECT_EQ(second.vitc.vitcData, (std::array<int32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(second.syncConf, 0);
    // An absent sample count is -1, which keeps it distinct from a field with zero samples.
    EXPECT_EQ(second.audioSamples, -1);

    const auto& third = model.getField(3);
    EXPECT_EQ(third.seqNo, 3) << "2.5 rounds half away from zero";
    EXPECT_EQ(third.cc.data1, 34);
    // Starts are running sums of the earlier fields' sample counts: 881 after the first field,
    // then 881 - 1 = 880, because the absent count of the second field is added as -1.
    EXPECT_EQ(model.getFieldPcmAudioStart(2), 881);
    EXPECT_EQ(model.getFieldPcmAudioStart(3), 880);
}

TEST(JsonMetadata, EveryTruncationFailsAtItsLastByte) {
    // The full length is left out because it loads. Every shorter prefix lacks at least the final
    // brace, so it has to fail, and only after all its bytes were consumed.
    for (size_t length = 0; length < REAL_SHAPED.size(); ++length) {
        const auto result = loadJson(REAL_SHAPED.substr(0, length));
        ASSERT_FALSE(result.ok) << length;
        const std::string suffix = " at byte " + std::to_string(length);
        // rfind with position 0 matches only at the start of the text, so this tests the prefix
        // without searching further.
        ASSERT_EQ(result.lastError.rfind("Parsing JSON file failed: ", 0), 0u) << result.lastError;
        ASSERT_EQ(result.lastError.substr(result.lastError.size() - suffix.size()), suffix)
            << result.lastError;
    }
}

TEST(JsonMetadata, SurvivesCorruptedBytes) {
    // The fixed seed gives the same corruptions on each run, so a failing round can be repeated.
    std::mt19937 random(1234);
    // Bytes that carry meaning in JSON do more damage than random ones. The NUL is pushed
    // separately because it would end the literal.
    std::string garbage = "{}[]\",:-.e0123456789tfn\\ \xff";
    garbage.push_back('\0');
    for (int round = 0; round < 1500; ++round) {
        std::string text = REAL_SHAPED;
        for (int i = 0; i < 3; ++i)
            text[random() % text.size()] = garbage[random() % garbage.size()];
        const auto result = loadJson(text);
        // Damage inside a string or a skipped value may still leave a valid document, so success
        // is allowed; a failure must come with a message.
        EXPECT_TRUE(result.ok || !result.lastError.empty()) << text;
    }
}

TEST(JsonMetadata, ValidatesTheDocument) {
    // The system name is resolved when its object closes: in the PAL-B case the string ends at
    // byte 65, and the error is at 66, after the brace. Dropout sizes are likewise compared at the
    // closing brace of dropOuts, byte 117. A missing field count does not pass for zero, and a
    // missing videoParameters object is reported before any count mismatch.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {document("", "{},{},{}", 4),
         "JSON file invalid: numberOfSequentialFields does not match fields array"},
        {document("", "{}", 0),
         "JSON file invalid: numberOfSequentialFields does not match fields array"},
        {"{\"videoParameters\":{}}",
         "JSON file invalid: numberOfSequentialFields does not match fields array"},
        {"{\"fields\":[{},{}]}", "JSON file invalid: videoParameters object is not defined"},
        {"{}", "JSON file invalid: videoParameters object is not defined"},
        {document("\"system\":\"PAL-B\"", "", 0),
         "Parsing JSON file failed: unknown value for videoParameters.system at byte 66"},
        {document("", "{\"dropOuts\":{\"startx\":[1,2],\"endx\":[3],\"fieldLine\":[1,1]}}", 1),
         "Parsing JSON file failed: dropout array sizes do not match at byte 117"},
        {document("\"fieldWidth\":1e20", "", 0),
         "Parsing JSON file failed: integer out of range at byte 66"},
        {document("", "{\"fileLoc\":1e19}", 1),
         "Parsing JSON file failed: integer out of range at byte 75"},
        // A known key reads its own kind, so null meets that kind's error.
        {document("\"tapeFormat\":null", "", 0),
         "Parsing JSON file failed: expected string at byte 63"},
        {document("\"unknown\":null", "", 0),
         "Parsing JSON file failed: unrecognised value at byte 59"},
    };
    for (const auto& c : cases) {
        const auto result = loadJson(c.text);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.lastError, c.error) << c.text;
    }
}

TEST(JsonMetadata, MissingFileFailsWithItsPath) {
    tsr::test::TempDir dir;
    // The upper-case suffix still reaches the JSON reader, as the wording of the error shows.
    const std::string path = (dir / "absent.JSON").string();
    LdDecodeMetaData model;
    EXPECT_FALSE(model.read(path));
    EXPECT_EQ(std::string(tsr_last_error()), "Opening JSON input file failed: " + path);
}

TEST(JsonMetadata, OtherSuffixesGoToTheSqliteReader) {
    LdDecodeMetaData model;
    EXPECT_FALSE(model.read("/nonexistent/capture.tbc.db"));
    EXPECT_FALSE(std::string(tsr_last_error()).empty());
}

TEST(JsonMetadata, ChoosesTheSystem) {
    // Names match regardless of case, and a known name wins over isSourcePal. Otherwise
    // isSourcePal with 313 lines means PAL and with 263 lines PAL_M, while false gives NTSC even
    // at 313 lines. With a repeated key the last one decides.
    const struct {
        std::string members;
        VideoSystem system;
    } cases[] = {
        {"\"system\":\"pal-m\"", VideoSystem::PAL_M},
        {"\"system\":\"SECAM\"", VideoSystem::SECAM},
        {"\"system\":\"\",\"isSourcePal\":true,\"fieldHeight\":313", VideoSystem::PAL},
        {"\"system\":\"\",\"isSourcePal\":true,\"fieldHeight\":263", VideoSystem::PAL_M},
        {"\"isSourcePal\":false,\"fieldHeight\":313", VideoSystem::NTSC},
        {"\"isSourcePal\":true,\"system\":\"NTSC\"", VideoSystem::NTSC},
        {"\"system\":\"PAL\",\"system\":\"ntsc-j\"", VideoSystem::NTSC},
    };
    for (const auto& c : cases) {
        const auto result = loadJson(document(c.members, "", 0));
        ASSERT_TRUE(result.ok) << result.lastError;
        EXPECT_EQ(result.model.getVideoParameters().system, c.system) << c.members;
    }
}

TEST(JsonMetadata, BlankingFollowsBlackUnlessGiven) {
    // With no blanking level given, the black level of 16384 is copied; the second document shows
    // that an explicit 15000 is kept.
    const auto absent = loadJson(document("\"black16bIre\":16384", "", 0));
    ASSERT_TRUE(absent.ok);
    EXPECT_EQ(absent.model.getVideoParameters().blanking16bIre, 16384);
    const auto given = loadJson(document("\"black16bIre\":16384,\"blanking16bIre\":15000", "", 0));
    ASSERT_TRUE(given.ok);
    EXPECT_EQ(given.model.getVideoParameters().blanking16bIre, 15000);
}

TEST(JsonMetadata, RepeatedKeysTakeTheLaterValueAndFieldArraysAppend) {
    const std::string text =
        "{\"videoParameters\":{\"numberOfSequentialFields\":1,\"fieldWidth\":5,\"fieldWidth\":6},"
        "\"fields\":[{\"syncConf\":1,\"vbi\":{\"vbiData\":[1,2,3,4,5]}}],"
        "\"videoParameters\":{\"numberOfSequentialFields\":3},"
        "\"fields\":[{\"dropOuts\":{\"startx\":[9],\"endx\":[10],\"fieldLine\":[2],"
        "\"startx\":[1],\"endx\":[2]}},{\"vbi\":{\"vbiData\":[7]}}]}";
    // The second videoParameters object updates the first instead of replacing it: the count
    // becomes 3, and fieldWidth keeps the 6 from before. The two fields arrays add up to 1 + 2 = 3
    // fields. Inside dropOuts a repeated list replaces the earlier one, so startx is 1 and not 9
    // followed by 1.
    const auto result = loadJson(text);
    ASSERT_TRUE(result.ok) << result.lastError;
    EXPECT_EQ(result.model.getVideoParameters().fieldWidth, 6);
    ASSERT_EQ(result.model.getNumberOfFields(), 3);
    // Five values are cut to the three the record holds; the single value further down is padded
    // with zeros.
    EXPECT_EQ(result.model.getField(1).vbi.vbiData, (std::array<int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(result.model.getField(2).dropOuts.startx(0), 1);
    EXPECT_EQ(result.model.getField(2).dropOuts.fieldLine(0), 2);
    EXPECT_EQ(result.model.getField(3).vbi.vbiData, (std::array<int32_t, 3>{7, 0, 0}));
    EXPECT_EQ(result.model.getField(3).seqNo, 0) << "field numbers come from the document";
}

TEST(JsonMetadata, ContentAfterTheDocumentIsIgnored) {
    // Reading stops at the brace that closes the top-level object, so the bytes after it are never
    // parsed.
    const auto result = loadJson(document("", "", 0) + " trailing garbage {");
    EXPECT_TRUE(result.ok) << result.lastError;
}

TEST(JsonMetadata, WritingAndReadingBackGivesTheSameModel) {
    const auto loaded = loadJson(REAL_SHAPED);
    ASSERT_TRUE(loaded.ok) << loaded.lastError;
    tsr::test::TempDir dir;
    const std::string path = (dir / "written.json").string();
    ASSERT_TRUE(tsr::metadata::writeLdMetadataJson(loaded.model, path)) << tsr_last_error();
    LdDecodeMetaData again;
    ASSERT_TRUE(again.read(path)) << tsr_last_error();
    // Models are compared, not texts: values such as 16243.2 were already rounded by the first
    // load, so the written file cannot equal the source.
    EXPECT_EQ(again, loaded.model);
}

TEST(JsonMetadata, LargeRandomModelsRoundTripAcrossBufferBoundaries) {
    std::mt19937_64 random(99);
    // Any finite double, from raw bit patterns, so that the shortest text form is put to the test.
    const auto anyDouble = [&random] {
        double value;
        // Infinities and NaN are drawn again, because the writer throws on them. Copying the bits
        // covers tiny, huge and negative values that a uniform distribution would hardly ever
        // give.
        do {
            const uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
        } while (!std::isfinite(value));
        return value;
    };
    // The cast keeps the low 32 bits, so negative numbers and the extremes can occur.
    const auto anyInt = [&random] { return static_cast<int32_t>(random()); };
    LdDecodeMetaData model;
    tsr::metadata::VideoParameters video;
    video.system = VideoSystem::SECAM;
    video.sampleRate = anyDouble();
    video.tapeFormat = "tab\t \"quoted\" \\ \x01 \xc3\xa9";
    model.setVideoParameters(video);
    for (int n = 0; n < 3000; ++n) {
        tsr::metadata::Field field;
        field.isFirstField = random() % 2 == 0;
        field.medianBurstIRE = anyDouble();
        field.diskLoc = anyDouble();
        // The shift leaves 52 bits, and subtracting 2^51 centres them on zero. All results are
        // below 2^53 in size, so they remain exact even if they pass through a double.
        field.fileLoc = static_cast<int64_t>(random() >> 12) - (int64_t{1} << 51);
        field.audioSamples = anyInt();
        // Records not in use keep their defaults: a sidecar has nothing to say about them.
        if (random() % 2 == 0) field.vitsMetrics = {true, anyDouble(), anyDouble()};
        if (random() % 2 == 0) field.vbi = {true, {anyInt(), anyInt(), anyInt()}};
        if (random() % 2 == 0) field.ntsc = {true, true, anyInt(), false, true, anyInt(), true};
        if (random() % 2 == 0) {
            field.vitc.inUse = true;
            for (auto& value : field.vitc.vitcData) value = anyInt();
        }
        if (random() % 2 == 0) field.cc = {true, anyInt(), anyInt()};
        // Draws 0 to 3 runs, so some fields have no dropouts at all. The numbers are arbitrary,
        // and a run may even end before it starts; storage must not mind.
        for (uint64_t run = random() % 4; run > 0; --run)
            field.dropOuts.append(anyInt(), anyInt(), anyInt());
        model.appendField(field);
    }
    // Reading fills in derived values by itself, so the hand-built model needs them too before the
    // comparison. The audio map sums the sample counts of the fields and therefore has to come
    // after they are all appended.
    model.initialiseVideoSystemParameters();
    model.generatePcmAudioMap();

    tsr::test::TempDir dir;
    const std::string path = (dir / "large.json").string();
    ASSERT_TRUE(tsr::metadata::writeLdMetadataJson(model, path)) << tsr_last_error();
    // 4u << 16 is 262144 bytes. A smaller file might fit in one chunk and leave the boundaries
    // untested.
    ASSERT_GT(std::filesystem::file_size(path), 4u << 16) << "must span several read chunks";
    LdDecodeMetaData again;
    ASSERT_TRUE(again.read(path)) << tsr_last_error();
    EXPECT_EQ(again, model);
}

TEST(JsonMetadata, WritingNeedsValidVideoParameters) {
    tsr::test::TempDir dir;
    LdDecodeMetaData empty;
    EXPECT_FALSE(tsr::metadata::writeLdMetadataJson(empty, (dir / "x.json").string()));
    EXPECT_EQ(std::string(tsr_last_error()),
              "Writing JSON file failed: VideoParameters not initialized - metadata file may not "
              "have been read successfully");
    // The model is just as invalid as before, yet the error is now about opening: the file is
    // opened before the parameters are checked.
    EXPECT_FALSE(tsr::metadata::writeLdMetadataJson(empty, (dir / "no/such/dir.json").string()));
    EXPECT_EQ(std::string(tsr_last_error()),
              "Opening JSON output file failed: " + (dir / "no/such/dir.json").string());
}

TEST(JsonMetadata, LoadsTheRealCaptureSidecars) {
    if (!tsr::test::haveCaptures()) GTEST_SKIP() << "no real captures";
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tsr::test::capturesDir())) {
        // extension() returns only the last part, so a name ending in .tbc.json passes as well.
        if (entry.path().extension() != ".json") continue;
        LdDecodeMetaData model;
        ASSERT_TRUE(model.read(entry.path().string())) << entry.path() << tsr_last_error();
        EXPECT_EQ(model.getNumberOfFields(), model.getVideoParameters().numberOfSequentialFields);
        EXPECT_GT(model.getNumberOfFrames(), 0) << entry.path();

        // This uses the stream overload of the writer. The text then goes to a file, because read
        // takes a path and picks the format by its suffix.
        std::ostringstream written;
        tsr::metadata::writeLdMetadataJson(model, written);
        tsr::test::TempDir dir;
        tsr::test::writeText(dir / "again.json", written.str());
        LdDecodeMetaData again;
        ASSERT_TRUE(again.read((dir / "again.json").string())) << tsr_last_error();
        EXPECT_EQ(again, model) << entry.path();
        ++loaded;
    }
    // Guards against a directory with captures but hardly any sidecars, where the loop would pass
    // without checking much.
    EXPECT_GE(loaded, 3);
}

TEST(JsonMetadata, RealPalLaserDiscSidecarValues) {
    const auto path = tsr::test::capturesDir() / "pal_composite_ld.tbc.json";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no real captures";
    LdDecodeMetaData model;
    ASSERT_TRUE(model.read(path.string())) << tsr_last_error();
    const auto& video = model.getVideoParameters();
    EXPECT_EQ(video.system, VideoSystem::PAL);
    EXPECT_EQ(video.fieldWidth, 1135);
    EXPECT_EQ(video.fieldHeight, 313);
    EXPECT_EQ(video.black16bIre, 15041);
    EXPECT_EQ(video.blanking16bIre, 15041);
    EXPECT_EQ(video.firstActiveFrameLine, 44);
    EXPECT_EQ(video.lastActiveFrameLine, 619);
    EXPECT_EQ(model.getNumberOfFrames(), 2);
    // Two fields make a frame, so frame 2 consists of fields 3 and 4.
    EXPECT_EQ(model.getSecondFieldNumber(2), 4);
    EXPECT_EQ(model.getField(4).decodeFaults, 2);
    EXPECT_EQ(model.getField(4).fieldPhaseID, 4);
    EXPECT_EQ(model.getFieldVbi(3).vbiData[1], 15729157);
    // The first two fields hold 881 and 883 samples. Together that is 1764, exactly one frame of
    // 44100 Hz audio at 25 frames a second.
    EXPECT_EQ(model.getFieldPcmAudioStart(3), 881 + 883);
    EXPECT_EQ(model.getPcmAudioParameters().sampleRate, 44100.0);
}
