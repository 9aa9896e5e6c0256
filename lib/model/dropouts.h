#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsr::metadata {

class JsonReader;
class JsonWriter;

// The dropout runs of one field as three parallel lists: entry i is the half-open run
// [startx(i), endx(i)) on the 1-based field line fieldLine(i).
class DropOuts {
public:
    DropOuts() = default;
    explicit DropOuts(size_t capacity) { reserve(capacity); }

    void reserve(size_t n);
    void resize(size_t n);
    void clear();
    void append(int32_t startx, int32_t endx, int32_t fieldLine);

    size_t size() const { return startx_.size(); }
    bool empty() const { return startx_.empty(); }

    int32_t startx(size_t i) const { return startx_[i]; }
    int32_t endx(size_t i) const { return endx_[i]; }
    int32_t fieldLine(size_t i) const { return fieldLine_[i]; }
    int32_t& startx(size_t i) { return startx_[i]; }
    int32_t& endx(size_t i) { return endx_[i]; }
    int32_t& fieldLine(size_t i) { return fieldLine_[i]; }

    // Merges neighbouring runs of one line that are less than 50 samples apart.
    void concatenate(bool verbose = true);

    void read(JsonReader& reader);
    void write(JsonWriter& writer) const;

    bool operator==(const DropOuts&) const = default;

private:
    std::vector<int32_t> startx_;
    std::vector<int32_t> endx_;
    std::vector<int32_t> fieldLine_;
};

}  // namespace tsr::metadata
