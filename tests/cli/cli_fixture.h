#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "synth/synth.h"
#include "test_support.h"
#include "tool_runner.h"

namespace tsr::test {

// A folder of small synthetic captures for one test.
class CliTest : public ::testing::Test {
protected:
    // Writes BASE.tbc with its JSON sidecar (or the files the options ask for) and returns the
    // path of the capture file.
    std::string capture(const std::string& base, const synth::Options& options,
                        synth::SidecarFormat sidecar = synth::SidecarFormat::Json) {
        const std::string path = (dir_ / base).string();
        EXPECT_TRUE(synth::writeCapture(synth::generate(options), path, sidecar, ""));
        return path + (options.cvbsEncoding ? ".cvbs" : ".tbc");
    }

    static synth::Options options(synth::Standard standard, int frames) {
        synth::Options o;
        o.standard = standard;
        o.frames = frames;
        return o;
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempDir dir_;
};

}  // namespace tsr::test
