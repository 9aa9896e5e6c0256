#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "targets/fuzz_targets.h"
#include "targets/fuzz_workspace.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every input a fuzzer or a report ever found goes through the target that reads it, as the
// fuzzer ran it: a crash, a hang or a sanitizer report fails this test.
TEST(FuzzRegressions, EveryFoundInputIsReadSafely) {
    tsr::fuzz::decodeEveryInput();
    const fs::path root = TSR_FUZZ_REGRESSIONS;
    ASSERT_TRUE(fs::is_directory(root)) << root;
    size_t replayed = 0;
    for (const fs::directory_entry& folder : fs::directory_iterator(root)) {
        const tsr::fuzz::Target target = tsr::fuzz::findTarget(folder.path().filename().string());
        ASSERT_NE(target, nullptr) << "no fuzz target for " << folder.path();
        for (const fs::directory_entry& input : fs::directory_iterator(folder.path())) {
            SCOPED_TRACE(input.path().string());
            const std::vector<uint8_t> bytes = readBytes(input.path());
            target(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u);
}

}  // namespace
