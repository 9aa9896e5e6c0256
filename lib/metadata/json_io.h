#pragma once
#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tsr::metadata {

// A streaming JSON reader: pulls one token at a time from a buffered stream, so a document of any
// size is read in constant memory. Errors name the byte position where reading stopped.
class JsonReader {
public:
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit JsonReader(std::istream& input);
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    void beginObject();
    // False at the closing brace; otherwise fills name and leaves the reader before the value.
    bool readMember(std::string& name);
    // The same, into a buffer owned by the reader (valid until the next member is read).
    bool readMember() { return readMember(memberName_); }
    const std::string& memberName() const { return memberName_; }
    void endObject();

    void beginArray();
    // False at the closing bracket; otherwise the reader stands before the next element.
    bool readElement();
    void endArray();

    // Integers are read as numbers and rounded to the nearest, halves away from zero.
    void read(int32_t& value);
    void read(int64_t& value);
    void read(double& value);
    void read(bool& value);
    void read(std::string& value);

    // Skips one value of any kind, however deeply nested, without recursion.
    void discard();

    // The next character, 0 at end of input (a NUL byte in the input also reads as 0).
    char get() {
        if (next_ == end_ && !refill()) return 0;
        ++position_;
        return *next_++;
    }
    // The next character that is not JSON white space.
    char spaceGet() {
        char c;
        do {
            c = get();
        } while (c == ' ' || c == '\n' || c == '\r' || c == '\t');
        return c;
    }
    // Pushes the last character back; nothing to push back after end of input.
    void unget() {
        if (atEnd_) return;
        --next_;
        --position_;
    }

    [[noreturn]] void throwError(const std::string& reason) const;
    int64_t position() const { return position_; }

private:
    // Objects and arrays alike: the opening character, the separator before each further item
    // (false at the closing character, left unread), and the closing character.
    void open(char opening);
    bool nextItem(char closing);
    void close(char closing);
    bool refill();
    double readNumber();
    void readString(std::string& value);
    void readLiteral(const char* rest);

    std::streambuf* input_;
    std::vector<char> buffer_;
    const char* next_;
    const char* end_;
    bool atEnd_ = false;
    int64_t position_ = 0;
    bool first_ = true;
    std::vector<bool> enclosingFirst_;
    std::string scratch_;
    std::string memberName_;
    std::string discardLevels_;
};

// A streaming JSON writer producing compact output (no white space).
class JsonWriter {
public:
    explicit JsonWriter(std::ostream& output);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void beginObject();
    void writeMember(std::string_view name);
    void endObject();
    void beginArray();
    void writeElement();
    void endArray();

    void write(int32_t value);
    void write(int64_t value);
    // The shortest text that reads back to the same double; throws for infinities and NaN,
    // which JSON cannot express.
    void write(double value);
    void write(bool value);
    void write(std::string_view value);
    // Keeps string literals from converting to bool.
    void write(const char* value) { write(std::string_view(value)); }

private:
    void open(char opening);
    void close(char closing);
    void separate();

    std::ostream& output_;
    bool first_ = true;
    std::vector<bool> enclosingFirst_;
};

}  // namespace tsr::metadata
