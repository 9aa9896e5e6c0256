#include <optional>
#include <string>
#include <string_view>

#include "base/guard.h"
#include "decoders/option_table.h"
#include "decoders/registry.h"
#include "output/pixel_formats.h"

using tsr::detail::set_error;
namespace registry = tsr::decoders::registry;

namespace {

tsr_status nullArgument(const char* entry) {
    return set_error(TSR_E_INVALID_ARG, std::string("tessaro: ") + entry + ": null argument");
}

// The pixel format names, as the values of "output_format".
const char* pixelFormatValues() {
    static const std::string values = [] {
        std::string list;
        for (const auto& entry : tsr::output::pixelFormatTable()) {
            if (!list.empty()) list += '|';
            list += entry.name;
        }
        return list;
    }();
    return values.c_str();
}

void describe(const registry::OptionInfo& option, tsr_option_info& out) {
    out.name = option.name.data();
    out.type = static_cast<int32_t>(option.type);
    out.default_value = option.defaultValue.data();
    out.minimum = option.minimum;
    out.maximum = option.maximum;
    out.values = option.name == "output_format" ? pixelFormatValues() : option.values.data();
    out.kinds = option.kinds;
}

}  // namespace

extern "C" {

const char* tsr_decoder_kind_name(int32_t kind) {
    const std::string_view name = registry::kindName(kind);
    return name.empty() ? nullptr : name.data();
}

tsr_status tsr_decoder_kind_from_name(const char* name, int32_t* kind) {
    if (!name || !kind) return nullArgument("tsr_decoder_kind_from_name");
    const std::optional<int32_t> found = registry::kindFromName(name);
    if (!found)
        return set_error(TSR_E_DECODER_UNKNOWN,
                         std::string("tsr_decoder_kind_from_name: unknown decoder kind \"") + name + "\"");
    *kind = *found;
    return TSR_OK;
}

int32_t tsr_decoder_kind_count(void) { return static_cast<int32_t>(registry::kinds().size()); }

int32_t tsr_decoder_kind_at(int32_t index) {
    const auto kinds = registry::kinds();
    return index >= 0 && static_cast<size_t>(index) < kinds.size() ? kinds[static_cast<size_t>(index)] : -1;
}

int tsr_decoder_kind_is_available(int32_t kind) { return registry::kindIsAvailable(kind) ? 1 : 0; }

int tsr_decoder_kind_needs_model(int32_t kind) { return registry::kindUsesNn(kind) ? 1 : 0; }

const char* tsr_pixel_format_name(int32_t format) {
    const tsr::output::PixelFormatEntry* entry = tsr::output::findPixelFormat(format);
    return entry ? entry->name.data() : nullptr;
}

tsr_status tsr_pixel_format_from_name(const char* name, int32_t* format) {
    if (!name || !format) return nullArgument("tsr_pixel_format_from_name");
    const tsr::output::PixelFormatEntry* entry = tsr::output::findPixelFormat(std::string_view(name));
    if (!entry)
        return set_error(TSR_E_INVALID_ARG, std::string("tsr_pixel_format_from_name: unknown pixel format \"") + name + "\"");
    *format = entry->code;
    return TSR_OK;
}

int32_t tsr_pixel_format_count(void) { return static_cast<int32_t>(tsr::output::pixelFormatTable().size()); }

int32_t tsr_pixel_format_at(int32_t index) {
    const auto table = tsr::output::pixelFormatTable();
    return index >= 0 && static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)].code : -1;
}

int32_t tsr_option_count(void) { return static_cast<int32_t>(registry::optionTable().size()); }

tsr_status tsr_option_at(int32_t index, tsr_option_info* out) {
    if (!out) return nullArgument("tsr_option_at");
    const auto table = registry::optionTable();
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        return set_error(TSR_E_OUT_OF_RANGE, "tsr_option_at: index out of range");
    describe(table[static_cast<size_t>(index)], *out);
    return TSR_OK;
}

tsr_status tsr_option_find(const char* name, tsr_option_info* out) {
    if (!name || !out) return nullArgument("tsr_option_find");
    const registry::OptionInfo* option = registry::findOption(name);
    if (!option) return set_error(TSR_E_INVALID_ARG, std::string("tsr_option_find: no option \"") + name + "\"");
    describe(*option, *out);
    return TSR_OK;
}

}  // extern "C"
