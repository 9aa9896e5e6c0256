#pragma once
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "synth/synth.h"

namespace tsr::synth {

// What tessaro-synth was asked to do.
struct CommandLine {
    Options options;
    std::string base;  // OUTPUT_BASE
    SidecarFormat sidecar = SidecarFormat::Json;
    std::string truthPath;
    bool help = false;
};

// Parses the arguments after the program name ("--name value" or "--name=value", one
// OUTPUT_BASE); on a mistake returns the message to print instead.
std::variant<CommandLine, std::string> parseCommandLine(std::span<const std::string_view> args);

std::string usage();

}  // namespace tsr::synth
