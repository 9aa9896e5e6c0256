/*
 * Writes records to a file or standard output with gathered writes, continuing after short writes
 * and interrupted calls. The end of the last complete record is remembered, and a regular file is
 * cut back to it when a write fails.
 */
#include "frame_sink.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tsr::cli {

std::unique_ptr<FrameSink> FrameSink::open(const std::string& path, std::string& error) {
    if (path == "-") {
        if (isatty(STDOUT_FILENO)) {
            error = "refusing to write video to a terminal: give an OUTPUT file or pipe standard output";
            return nullptr;
        }
        return std::unique_ptr<FrameSink>(new FrameSink(STDOUT_FILENO, false, "standard output"));
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "opening " + path + " for writing: " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<FrameSink>(new FrameSink(fd, true, path));
}

FrameSink::FrameSink(int fd, bool owned, std::string name) : fd_(fd), owned_(owned), name_(std::move(name)) {
    struct stat st{};
    truncatable_ = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    // Standard output may be redirected to a file that already has content, so the first record
    // starts at the current offset, not at 0.
    if (truncatable_) end_ = lseek(fd_, 0, SEEK_CUR);
    truncatable_ = truncatable_ && end_ >= 0;
}

FrameSink::~FrameSink() {
    if (owned_) close(fd_);
}

bool FrameSink::write(std::span<const iovec> pieces) {
    // A copy, because a short write moves the start of a partly written piece.
    std::vector<iovec> left(pieces.begin(), pieces.end());
    size_t first = 0;
    size_t total = 0;
    for (const iovec& piece : pieces) total += piece.iov_len;
    while (first < left.size()) {
        // writev rejects more than IOV_MAX pieces in one call.
        const int count = static_cast<int>(std::min<size_t>(left.size() - first, IOV_MAX));
        const ssize_t written = writev(fd_, left.data() + first, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            // The message is built before ftruncate and lseek, which may overwrite errno.
            error_ = "writing " + name_ + ": " + std::strerror(errno);
            // Cut back to the last whole record; a pipe's reader has what it has.
            if (truncatable_ && ftruncate(fd_, end_) == 0) lseek(fd_, end_, SEEK_SET);
            return false;
        }
        // With pieces of 10 and 100 bytes and 30 written, the first is passed over and the second
        // resumes 20 bytes in with 80 left. Empty pieces are passed over too.
        auto done = static_cast<size_t>(written);
        while (first < left.size() && done >= left[first].iov_len) done -= left[first++].iov_len;
        if (first < left.size()) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
            left[first].iov_len -= done;
        }
    }
    end_ += static_cast<off_t>(total);
    return true;
}

}  // namespace tsr::cli
