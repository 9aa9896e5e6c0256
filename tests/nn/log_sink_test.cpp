// The runtime's log lines reach the library's sink at the mapped levels.
#include <gtest/gtest.h>

#include "log_capture.h"
#include "nn/ort_env.h"
#include "nn_fixture.h"

namespace tsr::test {
namespace {

TEST(NnLogSink, RuntimeSeveritiesMapToLibraryLevels) {
    // The last two rows pass numbers that are none of the runtime's severities. Both 7 and -1 must
    // come back as info, so an unknown severity is still logged.
    const std::vector<std::pair<int, int>> mapping = {
        {ORT_LOGGING_LEVEL_VERBOSE, TSR_LOG_DEBUG}, {ORT_LOGGING_LEVEL_INFO, TSR_LOG_INFO},
        {ORT_LOGGING_LEVEL_WARNING, TSR_LOG_WARN},  {ORT_LOGGING_LEVEL_ERROR, TSR_LOG_ERROR},
        {ORT_LOGGING_LEVEL_FATAL, TSR_LOG_ERROR},   {7, TSR_LOG_INFO},
        {-1, TSR_LOG_INFO},
    };
    for (const auto& [severity, level] : mapping) EXPECT_EQ(nn::libraryLevelOf(severity), level) << severity;
}

TEST(NnLogSink, OneLineNamesTheLogIdCategoryAndPlace) {
    LogCapture log(TSR_LOG_INFO);
    nn::ortLogSink(nullptr, ORT_LOGGING_LEVEL_ERROR, "cat", "tessaro", "graph.cc:12 Resolve", "broken");
    // With all four texts null, each one prints as empty and only the fixed punctuation is left,
    // as the last check spells out.
    nn::ortLogSink(nullptr, ORT_LOGGING_LEVEL_WARNING, nullptr, nullptr, nullptr, nullptr);
    // Verbose maps to debug, which is below the info level of this capture, so the count of two
    // lines also proves that this one is dropped.
    nn::ortLogSink(nullptr, ORT_LOGGING_LEVEL_VERBOSE, "cat", "id", "here", "below the level");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, TSR_LOG_ERROR);
    EXPECT_EQ(lines[0].text, "onnxruntime [tessaro:cat graph.cc:12 Resolve] broken");
    EXPECT_EQ(lines[1].level, TSR_LOG_WARN);
    EXPECT_EQ(lines[1].text, "onnxruntime [: ] ");
}

// Loading a model with an initializer no node reads makes the runtime itself warn.
TEST(NnLogSink, TheRuntimesOwnWarningsArriveThroughTheSink) {
    // The capture has to exist before the load, because the warning is given while the model
    // loads.
    LogCapture log(TSR_LOG_DEBUG);
    ModelPtr model = loadModel("unused_initializer");
    const auto warnings = log.find(TSR_LOG_WARN, "onnxruntime [");
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings[0].find("unused_weights"), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace tsr::test
