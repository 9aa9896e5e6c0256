#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tsr::test {

struct ToolRun {
    int exitCode = -1;  // -1 when a signal ended the tool
    std::string out;    // what was read from its standard output (a pipe)
    std::string err;
};

struct ToolLimits {
    std::optional<rlim_t> fileSize{};   // RLIMIT_FSIZE of the tool, in bytes
    std::optional<size_t> readAtMost{}; // close the pipe after this many bytes of standard output
    // After this many bytes of standard output, interrupt the tool (SIGINT) and read on once it
    // has said that it is stopping.
    std::optional<size_t> interruptAfter{};
};

inline std::string readAll(std::FILE* file) {
    std::string text;
    char buffer[4096];
    std::rewind(file);
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
    return text;
}

// Waits (up to a minute) until the tool has written `text` to standard error.
inline void awaitMessage(std::FILE* err, const std::string& text) {
    for (int i = 0; i < 6000 && readAll(err).find(text) == std::string::npos; ++i) usleep(10000);
}

// Runs tessaro-decode with `args`, standard output a pipe read here, standard error captured.
inline ToolRun runTool(const std::vector<std::string>& args, const ToolLimits& limits = {}) {
    ToolRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    std::FILE* err = std::tmpfile();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        if (limits.fileSize) {
            const rlimit limit{*limits.fileSize, *limits.fileSize};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(TSR_DECODE_TOOL)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    char buffer[65536];
    bool interrupted = false;
    for (;;) {
        if (limits.interruptAfter && !interrupted && run.out.size() >= *limits.interruptAfter) {
            kill(pid, SIGINT);
            awaitMessage(err, "stopping after the frames in progress");
            interrupted = true;
        }
        size_t want = sizeof buffer;
        if (limits.readAtMost) want = std::min(want, *limits.readAtMost - run.out.size());
        if (limits.interruptAfter && !interrupted) want = std::min(want, *limits.interruptAfter - run.out.size());
        if (want == 0) break;
        const ssize_t n = read(out[0], buffer, want);
        if (n <= 0) break;
        run.out.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = readAll(err);
    std::fclose(err);
    return run;
}

}  // namespace tsr::test
