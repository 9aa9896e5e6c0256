// Where engine caches go, and what happens when the folder cannot be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "log_capture.h"
#include "nn/engine_cache.h"
#include "nn_fixture.h"

namespace tsr::test {
namespace {

namespace fs = std::filesystem;

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value unsets the variable, which is not the same as setting it to an empty string.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string, since the memory getenv points to may change with
        // the setenv below.
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // An empty previous_ means the variable did not exist, so it is removed again and not left
    // behind as an empty one.
    ~ScopedEnv() {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly after someone else had changed it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests here pass string
    // literals.
    const char* name_;
    std::optional<std::string> previous_;
};

struct DefaultCase {
    const char* xdg;
    const char* home;
    std::string expected;
};

TEST(NnEngineCache, TheDefaultFolderFollowsTheEnvironment) {
    // XDG_CACHE_HOME comes first, then .cache under HOME, then a folder in /tmp. Empty counts the
    // same as unset for both variables: an empty XDG_CACHE_HOME with HOME=/home/u gives
    // /home/u/.cache/tessaro.
    const std::vector<DefaultCase> cases = {
        {"/x/cache", "/home/u", "/x/cache/tessaro"},
        {"", "/home/u", "/home/u/.cache/tessaro"},
        {nullptr, "/home/u", "/home/u/.cache/tessaro"},
        {nullptr, "", "/tmp/tessaro-cache"},
        {nullptr, nullptr, "/tmp/tessaro-cache"},
    };
    for (const DefaultCase& c : cases) {
        ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(nn::defaultCacheDir(), c.expected);
    }
}

TEST(NnEngineCache, AGivenFolderIsMadeWithItsParentsAndAnEmptyOneTurnsCachingOff) {
    TempDir dir;
    const std::string nested = (dir / "a" / "b").string();
    const nn::EngineCacheConfig made = nn::resolveEngineCache(nested, "model.onnx");
    EXPECT_EQ(made.directory, nested);
    EXPECT_EQ(made.modelKey, "model.onnx");
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(nn::resolveEngineCache(std::string(), "").directory, "");
}

// The model still loads; the warning says which folder and why, and caching is off.
TEST(NnEngineCache, AnUncreatableFolderWarnsAndTheLoadGoesOn) {
    TempDir dir;
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // the user's permissions are, root included.
    std::ofstream(dir / "file") << "not a folder";
    const std::string blocked = (dir / "file" / "cache").string();
    LogCapture log(TSR_LOG_WARN);
    EXPECT_EQ(nn::resolveEngineCache(blocked, "").directory, "");
    const auto warnings = log.find(TSR_LOG_WARN, "tsr_nn: failed to create engine cache dir " + blocked + " : ");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Not a directory (caching disabled)"), std::string::npos) << warnings[0];

    // Clearing the log makes the count of 1 below belong to the model load alone.
    log.clear();
    tsr_nn_session_opts opts;
    tsr_nn_session_opts_default(&opts);
    opts.cache_dir = blocked.c_str();
    ModelPtr model = loadModel("identity", &opts);
    EXPECT_NE(model, nullptr);
    EXPECT_EQ(log.find(TSR_LOG_WARN, "tsr_nn: failed to create engine cache dir").size(), 1u);
}

// Without a folder in the options, a load makes the default one.
TEST(NnEngineCache, ALoadMakesTheDefaultFolder) {
    TempDir dir;
    // This keeps the load from writing to the user's real cache. It is declared after dir, so the
    // variable is restored before dir is destroyed.
    ScopedEnv xdg("XDG_CACHE_HOME", dir.path().c_str());
    ModelPtr model = loadModel("identity");
    EXPECT_TRUE(fs::is_directory(dir / "tessaro"));
}

}  // namespace
}  // namespace tsr::test
