#pragma once
#include <string_view>

namespace tsr::format {

// The entry of a constant table whose `name` equals `name` exactly, or null.
template <typename Table>
const typename Table::value_type* findByName(const Table& table, std::string_view name) {
    for (const auto& entry : table)
        if (name == entry.name) return &entry;
    return nullptr;
}

}  // namespace tsr::format
