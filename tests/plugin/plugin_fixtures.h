#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "synth/synth.h"
#include "test_support.h"
#include "vs_host.h"

// Synthetic captures for the plugin tests, written once per test program into a scratch folder,
// and the decode call most tests make.
namespace tsr::test {

inline const std::filesystem::path& captureDir() {
    static const TempDir dir;
    return dir.path();
}

inline synth::Options synthOptions(synth::Standard standard, int frames = 2) {
    synth::Options options;
    options.standard = standard;
    options.frames = frames;
    return options;
}

// Writes NAME.tbc with its sidecar (once), after `edit` has had its say on the metadata, and
// returns the capture's path. A Y/C capture's chroma file is NAME_chroma.tbc.
inline std::string synthCapture(const std::string& name, const synth::Options& options,
                                synth::SidecarFormat sidecar = synth::SidecarFormat::Json,
                                const std::function<void(synth::Capture&)>& edit = {}) {
    const std::string base = (captureDir() / name).string();
    if (!std::filesystem::exists(base + ".tbc")) {
        synth::Capture capture = synth::generate(options);
        if (edit) edit(capture);
        EXPECT_TRUE(synth::writeCapture(capture, base, sidecar, "")) << name;
    }
    return base + ".tbc";
}

inline std::string palCapture() { return synthCapture("pal", synthOptions(synth::Standard::Pal)); }
inline std::string ntscCapture() { return synthCapture("ntsc", synthOptions(synth::Standard::Ntsc)); }

inline std::string palDropoutCapture() {
    synth::Options options = synthOptions(synth::Standard::Pal);
    options.dropoutsPerField = 4;
    return synthCapture("pal_dropouts", options);
}

// decode_4fsc_video of a capture with the mono decoder, plus what `more` sets.
inline Result decodeMono(VsCore& host, const std::string& path, const std::function<void(Args&)>& more = {}) {
    Args args;
    args.set("composite_or_luma_source", path).set("decoder", "mono");
    if (more) more(args);
    return host.invoke("decode_4fsc_video", args);
}

}  // namespace tsr::test
