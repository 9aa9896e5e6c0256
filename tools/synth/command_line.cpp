/*
 * Turns the program's arguments into a CommandLine, or into the message to print when something is
 * wrong. parseCommandLine looks each option up in the kOptions table, settles its value and lets
 * the matching rule store it in the result. Checks that involve several options wait until all
 * arguments are read, so the order of the options does not matter to them. The help text is kept
 * apart from the table, and both must be changed when an option is added.
 */
#include "synth/command_line.h"

#include <array>
#include <charconv>
#include <functional>
#include <optional>

namespace tsr::synth {
namespace {

using Error = std::optional<std::string>;

// Leaves out untouched on failure, so a default in the options survives a bad value.
template <typename T>
Error parseNumber(std::string_view option, std::string_view text, T& out) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing text: for "12x" the conversion succeeds with 12 but stops at
    // the x. std::from_chars also skips no leading spaces, accepts no plus sign and reports values
    // too large for T.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::string(option) + ": not a number: '" + std::string(text) + "'";
    out = value;
    return std::nullopt;
}

// Cuts one number off the front per pass: "0.7,0.3,0.2" gives 0.7 and leaves "0.3,0.2". The range
// of the numbers is not checked here.
Error parseColour(std::string_view text, Rgb& out) {
    std::array<float, 3> parts{};
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t comma = text.find(',');
        // The first two parts must be followed by a comma and the third must not. This catches
        // both "1,2", which fails on the second pass, and "1,2,3,4", which fails on the third.
        if ((i < 2) != (comma != std::string_view::npos)) return "--colour needs three numbers: R,G,B";
        if (Error e = parseNumber("--colour", text.substr(0, comma), parts[i])) return e;
        text = i < 2 ? text.substr(comma + 1) : std::string_view();
    }
    out = {parts[0], parts[1], parts[2]};
    return std::nullopt;
}

// One row per option. When takesValue is false, apply receives an empty text and ignores it; an
// error returned from apply ends the parse.
struct OptionRule {
    std::string_view name;
    bool takesValue;
    std::function<Error(CommandLine&, std::string_view)> apply;
};

// The array size must grow with a new row, or the table does not compile.
const std::array<OptionRule, 17> kOptions{{
    {"--standard", true,
     [](CommandLine& c, std::string_view v) -> Error {
         const auto s = findStandard(v);
         if (!s) return "--standard must be pal, ntsc, pal-m or secam, not '" + std::string(v) + "'";
         c.options.standard = *s;
         return std::nullopt;
     }},
    {"--pattern", true,
     [](CommandLine& c, std::string_view v) -> Error {
         const auto p = findPattern(v);
         if (!p) return "--pattern must be bars, ramp, zoneplate, flat, moving or scene, not '" + std::string(v) + "'";
         c.options.pattern = *p;
         return std::nullopt;
     }},
    {"--frames", true, [](CommandLine& c, std::string_view v) { return parseNumber("--frames", v, c.options.frames); }},
    {"--colour", true, [](CommandLine& c, std::string_view v) { return parseColour(v, c.options.flatColour); }},
    {"--dropouts", true,
     [](CommandLine& c, std::string_view v) { return parseNumber("--dropouts", v, c.options.dropoutsPerField); }},
    {"--noise", true, [](CommandLine& c, std::string_view v) { return parseNumber("--noise", v, c.options.noiseIre); }},
    {"--sidecar", true,
     [](CommandLine& c, std::string_view v) -> Error {
         // Only an unknown word returns from inside the chain; the three known ones fall through
         // to the success below.
         if (v == "json") c.sidecar = SidecarFormat::Json;
         else if (v == "db") c.sidecar = SidecarFormat::Db;
         else if (v == "both") c.sidecar = SidecarFormat::Both;
         else return "--sidecar must be json, db or both, not '" + std::string(v) + "'";
         return std::nullopt;
     }},
    {"--cvbs", true,
     [](CommandLine& c, std::string_view v) -> Error {
         const format::SampleEncodingPreset* encoding = format::findSampleEncodingByName(v);
         if (!encoding) return "--cvbs: unknown sample encoding '" + std::string(v) + "'";
         c.options.cvbsEncoding = encoding->encoding;
         return std::nullopt;
     }},
    {"--yc", false,
     [](CommandLine& c, std::string_view) -> Error {
         c.options.yc = true;
         return std::nullopt;
     }},
    {"--truth", true,
     [](CommandLine& c, std::string_view v) -> Error {
         // "--truth=" arrives here as an empty value. Since an empty truthPath means that no truth
         // was asked for, the option would otherwise be dropped silently.
         if (v.empty()) return std::string("--truth needs a file name");
         c.truthPath = v;
         return std::nullopt;
     }},
    {"--first-phase-id", true,
     [](CommandLine& c, std::string_view v) { return parseNumber("--first-phase-id", v, c.options.firstPhaseId); }},
    {"--seed", true, [](CommandLine& c, std::string_view v) { return parseNumber("--seed", v, c.options.seed); }},
    {"--secam-order", true,
     [](CommandLine& c, std::string_view v) -> Error {
         if (v != "db-first" && v != "dr-first")
             return "--secam-order must be db-first or dr-first, not '" + std::string(v) + "'";
         // The check above leaves just two spellings, so one comparison decides the flag.
         c.options.secam.drFirst = v == "dr-first";
         return std::nullopt;
     }},
    {"--no-porch-carrier", false,
     [](CommandLine& c, std::string_view) -> Error {
         c.options.secam.porchCarrier = false;
         return std::nullopt;
     }},
    {"--no-bottles", false,
     [](CommandLine& c, std::string_view) -> Error {
         c.options.secam.bottles = false;
         return std::nullopt;
     }},
    {"--clicks", true,
     [](CommandLine& c, std::string_view v) { return parseNumber("--clicks", v, c.options.secam.clicksPerField); }},
    {"--help", false,
     [](CommandLine& c, std::string_view) -> Error {
         c.help = true;
         return std::nullopt;
     }},
}};

}  // namespace

// Stops at the first mistake and returns its message. An option given twice keeps the later value:
// "--frames 2 --frames 3" leaves 3.
std::variant<CommandLine, std::string> parseCommandLine(std::span<const std::string_view> args) {
    CommandLine line;
    bool sidecarGiven = false, colourGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Rewriting the short form here means the table needs a single help row.
        if (arg == "-h") arg = "--help";
        if (!arg.starts_with("--")) {
            if (!line.base.empty()) return "only one OUTPUT_BASE may be given (got '" + line.base + "' and '" +
                                           std::string(arg) + "')";
            line.base = arg;
            continue;
        }
        // Only the first equals sign separates name and value, so "--truth=a=b" names the file
        // "a=b". Without one, find returns npos and the substr below takes the whole argument.
        const size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const OptionRule* rule = nullptr;
        for (const OptionRule& candidate : kOptions)
            if (candidate.name == name) rule = &candidate;
        if (!rule) return "unknown option " + std::string(name);
        std::string_view value;
        if (equals != std::string_view::npos) {
            if (!rule->takesValue) return std::string(name) + " takes no value";
            value = arg.substr(equals + 1);
        } else if (rule->takesValue) {
            // The next argument is taken as the value whatever it looks like, and advancing i
            // keeps the loop from reading it again. So "--noise --yc" fails as a bad number and
            // does not switch on Y/C.
            if (i + 1 == args.size()) return std::string(name) + " needs a value";
            value = args[++i];
        }
        if (Error e = rule->apply(line, value)) return *e;
        // Both options have defaults, so the stored values cannot tell whether the user gave them.
        // These flags record it for the checks after the loop.
        sidecarGiven |= name == "--sidecar";
        colourGiven |= name == "--colour";
    }
    // Help returns before the checks below, so it needs no OUTPUT_BASE. A mistake found in the
    // loop still wins over it.
    if (line.help) return line;
    if (line.base.empty()) return std::string("no OUTPUT_BASE given");
    // This has to wait for the whole line, because --cvbs may come after --sidecar.
    if (sidecarGiven && line.options.cvbsEncoding)
        return std::string("--sidecar applies to TBC output; with --cvbs the sidecar is OUTPUT_BASE.meta");
    // The pattern is compared after the loop, so "--colour 1,0,0 --pattern flat" works in either
    // order.
    if (colourGiven && line.options.pattern != Pattern::Flat) return std::string("--colour applies to --pattern flat");
    if (auto problem = validate(line.options)) return *problem;
    // The generator has to be told to keep the truth, because writeCapture refuses a truth path
    // for a capture made without it.
    line.options.keepTruth = !line.truthPath.empty();
    return line;
}

// The values in brackets are the defaults, typed by hand; they do not follow a change to the
// defaults in the option structs.
std::string usage() {
    return "Usage: tessaro-synth [options] OUTPUT_BASE\n"
           "Writes a synthetic 4fsc capture of a known picture.\n"
           "\n"
           "  --standard pal|ntsc|pal-m|secam  video standard (pal); a SECAM TBC takes a json sidecar\n"
           "  --pattern NAME              bars, ramp, zoneplate, flat, moving or scene (bars)\n"
           "  --frames N                  frames to write, 1 to 250 (4)\n"
           "  --colour R,G,B              the colour of --pattern flat, each 0 to 1 (0.5,0.5,0.5)\n"
           "  --dropouts N                damaged runs per field, listed in the sidecar (0)\n"
           "  --noise IRE                 standard deviation of added white noise (0)\n"
           "  --sidecar json|db|both      TBC metadata: OUTPUT_BASE.tbc.json and/or .tbc.db (json)\n"
           "  --cvbs ENCODING             raw composite OUTPUT_BASE.cvbs with OUTPUT_BASE.meta instead of a\n"
           "                              TBC: CVBS_U10_4FSC, CVBS_U16_4FSC, CVBS_TPG21_4FSC or CVBS_S16_4FSC\n"
           "  --yc                        separate luma and chroma: OUTPUT_BASE.tbc and OUTPUT_BASE_chroma.tbc\n"
           "  --truth FILE                the undamaged picture: per frame the R', G' and B' planes of the\n"
           "                              active window as little-endian 32-bit floats, 0 black to 1 white\n"
           "  --first-phase-id N          colour-sequence phase ID of the first field, odd (1)\n"
           "  --seed N                    seed of dropout placement, noise and the scene (1)\n"
           "  --secam-order db-first|dr-first  SECAM: which colour difference line 1 of the first frame\n"
           "                              carries (db-first)\n"
           "  --no-porch-carrier          SECAM: no unmodulated carrier on the back porches\n"
           "  --no-bottles                SECAM: no identification lines in the vertical interval\n"
           "  --clicks N                  SECAM: FM clicks per field on picture lines, 0 to 100 (0)\n"
           "  --help                      this text\n";
}

}  // namespace tsr::synth
