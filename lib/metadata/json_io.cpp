/*
 * Reads and writes JSON as a stream of single tokens, without building a document tree. On the
 * reading side get() takes characters from a chunk that refill() replaces, and a token that reads
 * one character too far gives it back with unget(). Reader and writer both keep first_ for the
 * innermost open container and stack the flags of the enclosing ones, so begin and end calls must
 * nest. Between them the caller announces each member or element, then reads or writes exactly one
 * value.
 */
#include "metadata/json_io.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace tsr::metadata {

namespace {

constexpr size_t CHUNK_SIZE = 1 << 16;
// Up to this many digits an integer literal is exact in a 64-bit integer.
constexpr int MAX_EXACT_DIGITS = 18;

// False for the 0 that get() returns at end of input, so the digit loops in readNumber() stop
// there.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Converts out-of-range text the way a standard stream does: overflow gives the largest finite
// double of its sign, underflow what strtod gives, independent of the process locale.
double convertOutOfRange(const std::string& text) {
    // Created once, on the first out-of-range number, and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const double value = strtod_l(text.c_str(), nullptr, cLocale);
    // 1e400 becomes about 1.797e308, and -1e400 the negative of that.
    if (value == std::numeric_limits<double>::infinity()) return std::numeric_limits<double>::max();
    if (value == -std::numeric_limits<double>::infinity())
        return std::numeric_limits<double>::lowest();
    return value;
}

}  // namespace

// Both pointers start at the beginning of the buffer, which makes it count as empty, so the first
// get() calls refill(). Characters come straight from the stream buffer in whole chunks, so the
// stream may end up positioned beyond the last token read. The stream buffer must outlive the
// reader.
JsonReader::JsonReader(std::istream& input)
    : input_(input.rdbuf()), buffer_(CHUNK_SIZE), next_(buffer_.data()), end_(buffer_.data()) {}

bool JsonReader::refill() {
    // The end is remembered, so later calls do not touch the stream again. A stream without a
    // buffer reads as empty input.
    if (atEnd_ || input_ == nullptr) {
        atEnd_ = true;
        return false;
    }
    // Only called by get() with every buffered character consumed, so the character that unget()
    // may push back is always the first of the new chunk.
    const std::streamsize got = input_->sgetn(buffer_.data(), CHUNK_SIZE);
    next_ = buffer_.data();
    // A short read only makes a shorter chunk; the end is reached when no bytes arrive at all.
    end_ = next_ + (got > 0 ? got : 0);
    atEnd_ = next_ == end_;
    return !atEnd_;
}

// position_ counts consumed bytes, so it stands just past a refused character: beginObject() on
// the input "x" reports byte 1.
void JsonReader::throwError(const std::string& reason) const {
    throw Error(reason + " at byte " + std::to_string(position_));
}

void JsonReader::open(char opening) {
    if (spaceGet() != opening) throwError(std::string("expected ") + opening);
    // The flag of the enclosing container is saved here because the items of the new one overwrite
    // first_; close() brings it back.
    enclosingFirst_.push_back(first_);
    first_ = true;
}

// Finds out whether another item follows and consumes the comma before it. For "[1,2]" the first
// call puts the 1 back, the second swallows the comma, and the third puts the bracket back for
// close() and returns false. After "[1," it returns true even before a bracket; reading the value
// then fails.
bool JsonReader::nextItem(char closing) {
    const char c = spaceGet();
    if (c == closing) {
        unget();
        return false;
    }
    if (first_)
        unget();
    else if (c != ',')
        throwError(std::string("expected , or ") + closing);
    first_ = false;
    return true;
}

void JsonReader::close(char closing) {
    if (spaceGet() != closing) throwError(std::string("expected ") + closing);
    first_ = enclosingFirst_.back();
    enclosingFirst_.pop_back();
}

void JsonReader::beginObject() { open('{'); }

// Consumes the name and the colon, so the caller must read or discard the value before asking for
// the next member.
bool JsonReader::readMember(std::string& name) {
    if (!nextItem('}')) return false;
    readString(name);
    if (spaceGet() != ':') throwError("expected :");
    return true;
}

void JsonReader::endObject() { close('}'); }

void JsonReader::beginArray() { open('['); }

bool JsonReader::readElement() { return nextItem(']'); }

void JsonReader::endArray() { close(']'); }

// Checks the grammar character by character, collecting the text in scratch_ and, alongside, the
// integer value in mantissa. The text is needed only when the number has a fraction, an exponent
// or too many digits.
double JsonReader::readNumber() {
    scratch_.clear();
    bool exact = true;
    int digits = 0;
    int64_t mantissa = 0;
    char c = spaceGet();
    const bool negative = c == '-';
    if (negative) {
        scratch_.push_back(c);
        c = get();
    }
    if (!isDigit(c)) throwError("expected - or digit");
    while (isDigit(c)) {
        scratch_.push_back(c);
        // Further digits are counted but not added: 999999999999999999 fits in 64 bits, whereas
        // 9999999999999999999 would overflow. The count then selects the general conversion.
        if (++digits <= MAX_EXACT_DIGITS) mantissa = mantissa * 10 + (c - '0');
        c = get();
    }
    if (c == '.') {
        exact = false;
        scratch_.push_back(c);
        c = get();
        if (!isDigit(c)) throwError("expected digit after .");
        while (isDigit(c)) {
            scratch_.push_back(c);
            c = get();
        }
    }
    if (c == 'e') {
        exact = false;
        scratch_.push_back(c);
        c = get();
        if (c == '+' || c == '-') {
            scratch_.push_back(c);
            c = get();
        }
        if (!isDigit(c)) throwError("expected digit after e");
        while (isDigit(c)) {
            scratch_.push_back(c);
            c = get();
        }
    }
    // The character that ended the number, often a comma or bracket, belongs to the next token.
    unget();

    // Plain integers, the bulk of every sidecar, skip the general conversion; both round
    // correctly, so the result is the same.
    if (exact && digits <= MAX_EXACT_DIGITS) {
        const auto value = static_cast<double>(mantissa);
        // Negating after the conversion to double keeps the sign of "-0".
        return negative ? -value : value;
    }
    double value = 0.0;
    // from_chars leaves value untouched when the number is out of range, hence the second
    // conversion for cases such as 1e400.
    const auto result = std::from_chars(scratch_.data(), scratch_.data() + scratch_.size(), value);
    if (result.ec == std::errc::result_out_of_range) return convertOutOfRange(scratch_);
    return value;
}

void JsonReader::read(int32_t& value) {
    // Rounding comes before the range check: 2147483647.4 is accepted as 2147483647, while
    // 2147483647.5 rounds to 2147483648 and is refused. The check must precede the cast, which is
    // undefined for values that do not fit.
    const double rounded = std::round(readNumber());
    if (!(rounded >= std::numeric_limits<int32_t>::min() &&
          rounded <= std::numeric_limits<int32_t>::max()))
        throwError("integer out of range");
    value = static_cast<int32_t>(rounded);
}

void JsonReader::read(int64_t& value) {
    const double rounded = std::round(readNumber());
    // 2^63 is exactly representable; everything below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    // The lower bound is inclusive and the upper one exclusive, because -2^63 fits in an int64_t
    // and 2^63 does not.
    if (!(rounded >= -limit && rounded < limit)) throwError("integer out of range");
    value = static_cast<int64_t>(rounded);
}

void JsonReader::read(double& value) { value = readNumber(); }

// The caller has already consumed the first letter; rest holds the remaining ones.
void JsonReader::readLiteral(const char* rest) {
    for (const char* p = rest; *p != '\0'; ++p) {
        if (get() != *p) throwError("expected true or false");
    }
}

void JsonReader::read(bool& value) {
    const char c = spaceGet();
    if (c == 't') {
        readLiteral("rue");
        value = true;
    } else if (c == 'f') {
        readLiteral("alse");
        value = false;
    } else {
        throwError("expected true or false");
    }
}

void JsonReader::read(std::string& value) { readString(value); }

void JsonReader::readString(std::string& value) {
    if (spaceGet() != '"') throwError("expected string");
    value.clear();
    for (;;) {
        char c = get();
        if (c == '"') return;
        // Without this test an unterminated string would loop forever, since get() keeps returning
        // 0 at the end.
        if (c == '\0') throwError("end of input in string");
        if (c == '\\') {
            c = get();
            // A recognised escape replaces c, and the push_back after the switch stores it; quote,
            // slash and backslash stand for themselves.
            switch (c) {
            case '"':
            case '/':
            case '\\':
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'u':
                throwError("\\u escapes not supported");
            default:
                throwError("unrecognised \\ escape");
            }
        }
        value.push_back(c);
    }
}

// Uses discardLevels_ as an explicit stack in place of recursion. For [1,{"a":2}] it pushes the
// array, skips 1, pushes the object, skips 2, then closes the object and the array in the inner
// loop and finishes with the stack empty.
void JsonReader::discard() {
    // The containers this call has opened and not yet closed, '[' or '{' each.
    discardLevels_.clear();
    do {
        const char c = spaceGet();
        // Only a peek: the function chosen below expects to read the token from its first
        // character.
        unget();
        if (c == '-' || isDigit(c)) {
            readNumber();
        } else if (c == '"') {
            readString(scratch_);
        } else if (c == '[') {
            beginArray();
            discardLevels_.push_back('[');
        } else if (c == '{') {
            beginObject();
            discardLevels_.push_back('{');
        } else if (c == 't' || c == 'f') {
            bool ignored;
            read(ignored);
        } else {
            throwError("unrecognised value");
        }
        // Close every container that has no further value, then stop before the next value.
        while (!discardLevels_.empty()) {
            // Names go to scratch_ and not to memberName_, so memberName() still holds the
            // caller's member after a discard. An empty container gives false at once and is
            // closed in the same pass.
            const bool more = discardLevels_.back() == '[' ? readElement() : readMember(scratch_);
            if (more) break;
            if (discardLevels_.back() == '[')
                endArray();
            else
                endObject();
            discardLevels_.pop_back();
        }
    } while (!discardLevels_.empty());
}

// Keeps only a reference, so the stream must outlive the writer. Stream failures are not reported
// here; the caller has to test the stream.
JsonWriter::JsonWriter(std::ostream& output) : output_(output) {}

// Puts a comma before each item of a container except the first.
void JsonWriter::separate() {
    if (!first_) output_.put(',');
    first_ = false;
}

// Writes no separator itself: inside a container, writeMember() or writeElement() must come first.
void JsonWriter::open(char opening) {
    output_.put(opening);
    enclosingFirst_.push_back(first_);
    first_ = true;
}

void JsonWriter::close(char closing) {
    output_.put(closing);
    first_ = enclosingFirst_.back();
    enclosingFirst_.pop_back();
}

void JsonWriter::beginObject() { open('{'); }

void JsonWriter::writeMember(std::string_view name) {
    separate();
    // The name takes the string overload, so it is quoted and escaped like a value.
    write(name);
    output_.put(':');
}

void JsonWriter::endObject() { close('}'); }

void JsonWriter::beginArray() { open('['); }

void JsonWriter::writeElement() { separate(); }

void JsonWriter::endArray() { close(']'); }

// The widening selects the int64_t overload; passing value unchanged would call this function
// again.
void JsonWriter::write(int32_t value) { write(int64_t{value}); }

void JsonWriter::write(int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters. to_chars adds no terminator,
    // so the length comes from result.ptr.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    output_.write(text, result.ptr - text);
}

void JsonWriter::write(double value) {
    if (!std::isfinite(value)) throw std::runtime_error("cannot write a non-finite number as JSON");
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    output_.write(text, result.ptr - text);
}

void JsonWriter::write(bool value) { output_ << (value ? "true" : "false"); }

// The escapes written here are ones that readString() turns back, and UTF-8 sequences pass through
// byte by byte.
void JsonWriter::write(std::string_view value) {
    output_.put('"');
    for (const char c : value) {
        switch (c) {
        case '"':
            output_ << "\\\"";
            break;
        case '\\':
            output_ << "\\\\";
            break;
        case '\b':
            output_ << "\\b";
            break;
        case '\t':
            output_ << "\\t";
            break;
        case '\n':
            output_ << "\\n";
            break;
        case '\f':
            output_ << "\\f";
            break;
        case '\r':
            output_ << "\\r";
            break;
        default:
            output_.put(c);
        }
    }
    output_.put('"');
}

}  // namespace tsr::metadata
