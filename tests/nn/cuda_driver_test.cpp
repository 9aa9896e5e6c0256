// The CUDA driver check: a stub driver (the toolkit's, under "stubs/") is no driver.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "nn/cuda_driver.h"
#include "nn/ort_runtime.h"
#include "nn/provider_select.h"
#include "nn_fixture.h"

// POSIX leaves it to the program to declare this variable; the last test copies the environment
// from it.
extern char** environ;

namespace tsr::test {
namespace {

namespace fs = std::filesystem;

const std::string kStub = TSR_FAKE_LIBCUDA;  // .../stubs/libcuda.so.1

// One call of the probe: the driver and compiler candidates in the order they are tried, and the
// result expected from them.
struct ProbeCase {
    const char* label;
    std::vector<std::string> drivers;
    std::vector<std::string> compilers;
    bool ready;
    // Only the start of the message is compared, because the text that follows a failed load comes
    // from the system's loader.
    std::string failurePrefix;
};

TEST(NnCudaDriver, ProbeTakesTheFirstRealDriverAndItsCompiler) {
    TempDir dir;
    // The same library outside a stubs folder counts as a driver; as a compiler anything loadable does.
    const fs::path driver = dir / "libcuda.so.1";
    fs::copy_file(kStub, driver);
    const std::string missing = (dir / "absent.so.1").string();
    // A candidate that fails to load or is a stub does not end the search; the next one is tried.
    // With only failures, the message is about the last candidate, so {missing, stub} reports the
    // stub. The compiler matters only once a driver is found, and an empty list gives "unable to
    // locate" since nothing was tried.
    const std::vector<ProbeCase> cases = {
        {"nothing to open", {missing}, {}, false, "CUDA driver load failed: " + missing},
        {"no candidates", {}, {}, false, "unable to locate libcuda.so.1"},
        {"stub only", {missing, kStub}, {}, false, "CUDA driver load failed: resolved to CUDA stub library: " + kStub},
        {"driver without compiler", {kStub, driver.string()}, {missing}, false,
         "CUDA PTX JIT compiler load failed: " + missing},
        {"driver, no compiler candidates", {driver.string()}, {}, false,
         "unable to locate libnvidia-ptxjitcompiler.so.1"},
        {"driver and compiler", {driver.string()}, {missing, driver.string()}, true, ""},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.label);
        const nn::CudaDriverState state = nn::probeCudaDriver(c.drivers, c.compilers);
        EXPECT_EQ(state.ready, c.ready);
        EXPECT_EQ(state.failure.substr(0, c.failurePrefix.size()), c.failurePrefix) << state.failure;
    }
}

// Runs in a child process whose library path holds only the stub (the loader reads the path at start).
TEST(NnCudaDriver, StubOnTheLibraryPathInChild) {
    // In a normal run this test skips itself; the next test sets the variable in the child it
    // starts.
    if (!std::getenv("TSR_TEST_CUDA_STUB_CHILD")) GTEST_SKIP() << "run by StubOnTheLibraryPathFailsTheNvidiaProviders";
    const std::string stub = fs::path(kStub).string();
    std::string error;
    EXPECT_FALSE(nn::ensureCudaDriverLoaded(error));
    EXPECT_EQ(error, "CUDA driver load failed: resolved to CUDA stub library: " + stub);
    nn::ensureRuntime();
    Ort::SessionOptions options;
    std::string reason;
    EXPECT_FALSE(nn::attachCuda(options, reason));
    // The CUDA provider passes on the driver check's message unchanged, while TensorRT puts its
    // own words in front of it.
    EXPECT_EQ(reason, error);
    EXPECT_FALSE(nn::attachTensorRT(options, {"", ""}, TSR_NN_FP32, reason));
    EXPECT_EQ(reason, "TensorRT requires CUDA driver: " + error);
}

TEST(NnCudaDriver, StubOnTheLibraryPathFailsTheNvidiaProviders) {
    // The child is this same test program, found through Linux's link to the running executable.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> env;
    // Any existing LD_LIBRARY_PATH is left out of the copy, so the entry added below is the only
    // one and no other folder can supply a real driver.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("LD_LIBRARY_PATH=", 0) != 0) env.emplace_back(*e);
    env.push_back("LD_LIBRARY_PATH=" + fs::path(kStub).parent_path().string());
    env.push_back("TSR_TEST_CUDA_STUB_CHILD=1");
    std::vector<char*> envp;
    // The pointers are taken only after env is complete, because growing the vector could move its
    // strings and leave them dangling. The list must end with a null pointer.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The filter has to match the child test's name exactly, so the two must be renamed together.
    std::string filter = "--gtest_filter=NnCudaDriver.StubOnTheLibraryPathInChild";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An exit status has a meaning only after a normal exit; a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed: see its output above";
}

}  // namespace
}  // namespace tsr::test
