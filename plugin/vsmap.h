#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VapourSynth4.h"

// Reading script arguments: an absent (or unreadable) element is an empty optional.
namespace vsmap {

inline std::optional<std::string> data(const VSMap* map, const char* key, const VSAPI* api, int index = 0) {
    int error = 0;
    const char* value = api->mapGetData(map, key, index, &error);
    if (error || !value) return std::nullopt;
    return std::string(value, static_cast<size_t>(api->mapGetDataSize(map, key, index, &error)));
}

inline std::optional<int64_t> integer(const VSMap* map, const char* key, const VSAPI* api, int index = 0) {
    int error = 0;
    const int64_t value = api->mapGetInt(map, key, index, &error);
    if (error) return std::nullopt;
    return value;
}

// Saturated to the 32-bit range, so a huge value still fails the range checks it should fail.
inline std::optional<int32_t> integer32(const VSMap* map, const char* key, const VSAPI* api) {
    int error = 0;
    const int value = api->mapGetIntSaturated(map, key, 0, &error);
    if (error) return std::nullopt;
    return value;
}

inline std::optional<double> real(const VSMap* map, const char* key, const VSAPI* api) {
    int error = 0;
    const double value = api->mapGetFloat(map, key, 0, &error);
    if (error) return std::nullopt;
    return value;
}

inline bool flag(const VSMap* map, const char* key, const VSAPI* api, bool fallback) {
    const std::optional<int64_t> value = integer(map, key, api);
    return value ? *value != 0 : fallback;
}

// Every readable element of an array; unreadable ones are skipped.
template <typename Read>
auto list(const VSMap* map, const char* key, const VSAPI* api, Read read) {
    std::vector<typename decltype(read(map, key, api, 0))::value_type> values;
    for (int i = 0, n = api->mapNumElements(map, key); i < n; ++i) {
        if (auto value = read(map, key, api, i)) values.push_back(std::move(*value));
    }
    return values;
}

inline std::vector<std::string> dataList(const VSMap* map, const char* key, const VSAPI* api) {
    return list(map, key, api, data);
}

inline std::vector<int64_t> integerList(const VSMap* map, const char* key, const VSAPI* api) {
    return list(map, key, api, integer);
}

}  // namespace vsmap
