/*
 * Turns the command line into a synthetic capture on disk: the arguments are parsed, the capture
 * is generated in memory and then written. The exit status is 2 for a bad command line, 1 for a
 * failed write and 0 otherwise, including after the help text.
 */
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/error_state.h"
#include "synth/command_line.h"
#include "synth/synth.h"

int main(int argc, char** argv) {
    using namespace tsr::synth;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    auto parsed = parseCommandLine(args);
    if (auto* problem = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "tessaro-synth: %s\nRun tessaro-synth --help for the options.\n", problem->c_str());
        return 2;
    }
    const CommandLine& line = std::get<CommandLine>(parsed);
    if (line.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    // Only a warning: generation goes on with the same options.
    if (line.options.cvbsEncoding && line.options.dropoutsPerField > 0)
        std::fputs("tessaro-synth: warning: a .meta sidecar has no dropout list; the damaged runs are only in "
                   "the samples\n",
                   stderr);
    const Capture capture = generate(line.options);
    if (!writeCapture(capture, line.base, line.sidecar, line.truthPath)) {
        std::fprintf(stderr, "%s\n", tsr::detail::get_last_error().c_str());
        return 1;
    }
    return 0;
}
