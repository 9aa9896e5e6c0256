/*
 * Pins the grammar, number handling and error positions of the streaming JSON reader, and the text
 * its writer produces. Lexical errors are provoked through a full metadata load, so unknown keys
 * go through the discarding path and known keys through typed reads. The other tests drive the
 * reader or writer directly on string streams. The caller walks the structure itself: it asks for
 * the next member or element, then reads or discards exactly that value before asking again.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "json_document.h"
#include "metadata/json_io.h"

using tsr::metadata::JsonReader;
using tsr::metadata::JsonWriter;
using tsr::test::loadJson;

TEST(JsonReader, ReportsLexicalErrorsWithTheirBytePosition) {
    // The prefix is 5 bytes long, so input ends at byte 100005. Nesting this deep must end in an
    // ordinary error and not in a stack overflow.
    const std::string deep = "{\"a\":" + std::string(100000, '[');
    const struct {
        std::string text;
        // The position is the number of bytes consumed. A wrong separator is consumed first, so
        // {"a" 1} fails at 6, while an unrecognised value is only peeked at, so {"a":null} fails
        // at 5. Only a lower-case e starts an exponent: in 1E5 the number ends at the 1, and the E
        // is then a bad separator.
        std::string error;
    } cases[] = {
        {"", "expected { at byte 0"},
        {"x", "expected { at byte 1"},
        {"  \n\t\r[", "expected { at byte 6"},
        {"{", "expected string at byte 1"},
        {"{\"a\":1,}", "expected string at byte 8"},
        {"{\"a\":1,\n  }", "expected string at byte 11"},
        {"{\"a\" 1}", "expected : at byte 6"},
        {"{\"a\":1 \"b\":2}", "expected , or } at byte 8"},
        {"{\"a\":1", "expected , or } at byte 6"},
        {"{\"a\":null}", "unrecognised value at byte 5"},
        {"{\"a\":{\"b\":[1,{\"c\":null}]}}", "unrecognised value at byte 18"},
        {"{\"a\":[1,2}", "expected , or ] at byte 10"},
        {"{\"a\":[1,]}", "unrecognised value at byte 8"},
        {"{\"a\":\"\\u0041\"}", "\\u escapes not supported at byte 8"},
        {"{\"a\":\"\\x\"}", "unrecognised \\ escape at byte 8"},
        {"{\"a\":\"abc", "end of input in string at byte 9"},
        {std::string("{\"a\":\"a\0b\"}", 11), "end of input in string at byte 8"},
        {"{\"a\":-}", "expected - or digit at byte 7"},
        {"{\"a\":+1}", "unrecognised value at byte 5"},
        {"{\"a\":1.}", "expected digit after . at byte 8"},
        {"{\"a\":.5}", "unrecognised value at byte 5"},
        {"{\"a\":1e}", "expected digit after e at byte 8"},
        {"{\"a\":1e+}", "expected digit after e at byte 9"},
        {"{\"a\":1E5}", "expected , or } at byte 7"},
        {"{\"a\":tru}", "expected true or false at byte 9"},
        {"{\"a\":fals", "expected true or false at byte 9"},
        {deep, "unrecognised value at byte 100005"},
        {"{\"videoParameters\":{\"fieldHeight\":\"263\"}}", "expected - or digit at byte 35"},
        {"{\"videoParameters\":{\"isWidescreen\":1}}", "expected true or false at byte 36"},
        {"{\"videoParameters\":{\"gitBranch\":1}}", "expected string at byte 33"},
        {"{\"videoParameters\":[]}", "expected { at byte 20"},
        {"{\"fields\":{}}", "expected [ at byte 11"},
        {"{\"fields\":[{\"vbi\":{\"vbiData\":[1,2}}]}", "expected , or ] at byte 34"},
    };
    for (const auto& c : cases) {
        // "a" is not a metadata key, so its value is discarded but still checked in full. The
        // videoParameters and fields cases reach typed reads, where a quoted "263" is no number.
        const auto result = loadJson(c.text);
        // Only the first 60 characters are printed, because one case is over 100000 bytes long.
        EXPECT_FALSE(result.ok) << c.text.substr(0, 60);
        EXPECT_EQ(result.lastError, "Parsing JSON file failed: " + c.error) << c.text.substr(0, 60);
    }
}

TEST(JsonReader, ReadsNumbersLikeAStandardStream) {
    const double max = std::numeric_limits<double>::max();
    // Overflow clamps to the largest double and underflow gives zero, with no error.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it becomes 9007199254740992.
    // Leading zeros are accepted, although strict JSON forbids them.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"0", 0.0},
        {"-12", -12.0},
        {"1e5", 100000.0},
        {"1e+5", 100000.0},
        {"25e-1", 2.5},
        {"16243.2", 16243.2},
        {"14318181.818181818", 14318181.818181818},
        {"1e999", max},
        {"-1e999", -max},
        {"1e-999", 0.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"0000000000000000000000000000042", 42.0},
        {"9007199254740993", 9007199254740992.0},
    };
    for (const auto& c : cases) {
        std::istringstream input(c.text);
        JsonReader reader(input);
        // No case expects -1, so a read that left the value untouched would be noticed.
        double value = -1.0;
        reader.read(value);
        EXPECT_EQ(value, c.value) << c.text;
        // Finding the end of input after the last digit must not count as another byte.
        EXPECT_EQ(reader.position(), static_cast<int64_t>(std::string(c.text).size())) << c.text;
    }
}

TEST(JsonReader, RoundsIntegersHalfAwayFromZero) {
    // The range applies to the rounded value: -2147483648.4 lies below the 32-bit minimum but
    // rounds to exactly that minimum and is accepted.
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"2.5", 3},       {"-2.5", -3},           {"2.4999", 2},    {"18048.0", 18048},
        {"16243.2", 16243}, {"-0.4", 0},          {"2147483647", 2147483647},
        {"-2147483648.4", -2147483648LL},
    };
    for (const auto& c : cases) {
        std::istringstream input(c.text);
        JsonReader reader(input);
        int32_t value = 0;
        reader.read(value);
        EXPECT_EQ(value, c.value) << c.text;
    }
    std::istringstream big("120347040123");
    JsonReader reader(big);
    int64_t value = 0;
    reader.read(value);
    EXPECT_EQ(value, 120347040123LL);
}

TEST(JsonReader, RejectsIntegersBeyondTheirRange) {
    // The first two are one step beyond each 32-bit limit. 1e999 is clamped when read as a double,
    // yet as an integer it must still be refused.
    for (const char* text : {"2147483648", "-2147483649", "1e20", "1e999", "-1e999"}) {
        std::istringstream input(text);
        JsonReader reader(input);
        int32_t value = 7;
        EXPECT_THROW(reader.read(value), JsonReader::Error) << text;
        // A failed read leaves the target as it was.
        EXPECT_EQ(value, 7);
    }
    // This is 2^63, one more than the largest int64_t. That largest value itself rounds to 2^63 as
    // a double, so a range check done in doubles has to exclude the limit.
    std::istringstream input("9223372036854775808");
    JsonReader reader(input);
    int64_t value = 7;
    try {
        reader.read(value);
        ADD_FAILURE() << "no error";
    } catch (const JsonReader::Error& error) {
        EXPECT_STREQ(error.what(), "integer out of range at byte 19");
    }
}

TEST(JsonReader, ReadsEscapesAndRawControlCharacters) {
    // The byte 0x01 and the two-byte UTF-8 character stand raw in the string and must come through
    // unchanged. The blank before the opening quote is skipped.
    std::istringstream input(" \"a\\\"b\\/c\\\\d\\b\\f\\n\\r\\t\x01\xc3\xa9\" ");
    JsonReader reader(input);
    std::string value;
    reader.read(value);
    EXPECT_EQ(value, "a\"b/c\\d\b\f\n\r\t\x01\xc3\xa9");
}

TEST(JsonReader, DiscardsNestedValuesAndKeepsItsPlace) {
    std::istringstream input(
        "{\"skip\":{\"a\":[1,-2.5e3,\"x\",true,false,[],{},[[{\"b\":[]}]]],\"c\":{}},\"keep\":7}");
    JsonReader reader(input);
    reader.beginObject();
    std::string name;
    ASSERT_TRUE(reader.readMember(name));
    EXPECT_EQ(name, "skip");
    // The value has to be consumed before the next readMember. Discarding must stop at the
    // matching brace, past the inner objects and arrays, or "keep" would not be found.
    reader.discard();
    ASSERT_TRUE(reader.readMember(name));
    EXPECT_EQ(name, "keep");
    int32_t keep = 0;
    reader.read(keep);
    EXPECT_EQ(keep, 7);
    EXPECT_FALSE(reader.readMember(name));
    reader.endObject();
}

TEST(JsonWriter, WritesCompactTextThatReadsBack) {
    std::ostringstream output;
    // The caller never writes a comma: writeMember and writeElement put one in front of every
    // entry but the first.
    JsonWriter writer(output);
    writer.beginObject();
    writer.writeMember("a");
    writer.write(int32_t{-5});
    writer.writeMember("b");
    writer.beginArray();
    writer.writeElement();
    // The sum is 0.30000000000000004 and needs all 17 digits; a shorter form would read back as
    // another number.
    writer.write(0.1 + 0.2);
    writer.writeElement();
    writer.write(14318181.818181818);
    writer.writeElement();
    writer.write(int64_t{120347040123});
    writer.writeElement();
    writer.write(1e300);
    writer.endArray();
    writer.writeMember("c\n");
    writer.write(true);
    writer.writeMember("d");
    writer.write("q\"\\\b\t\n\f\r\x01");
    writer.writeMember("e");
    writer.beginObject();
    writer.endObject();
    writer.endObject();
    EXPECT_EQ(output.str(),
              "{\"a\":-5,\"b\":[0.30000000000000004,14318181.818181818,120347040123,1e+300],"
              "\"c\\n\":true,\"d\":\"q\\\"\\\\\\b\\t\\n\\f\\r\x01\",\"e\":{}}");

    std::istringstream input(output.str());
    JsonReader reader(input);
    reader.beginObject();
    std::string name;
    ASSERT_TRUE(reader.readMember(name));
    reader.discard();
    ASSERT_TRUE(reader.readMember(name));
    reader.beginArray();
    double value = 0.0;
    ASSERT_TRUE(reader.readElement());
    reader.read(value);
    // Exact equality is intended: the text must restore the same double, not one close to it.
    EXPECT_EQ(value, 0.1 + 0.2);
    ASSERT_TRUE(reader.readElement());
    reader.read(value);
    EXPECT_EQ(value, 14318181.818181818);
}

TEST(JsonWriter, RefusesNonFiniteNumbers) {
    std::ostringstream output;
    JsonWriter writer(output);
    // JSON has no notation for infinity or NaN, so the writer throws before producing text that no
    // reader could parse.
    EXPECT_THROW(writer.write(std::numeric_limits<double>::infinity()), std::runtime_error);
    EXPECT_THROW(writer.write(std::numeric_limits<double>::quiet_NaN()), std::runtime_error);
}
