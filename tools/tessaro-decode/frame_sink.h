#pragma once
#include <sys/types.h>
#include <sys/uio.h>

#include <memory>
#include <span>
#include <string>

namespace tsr::cli {

// Where decoded frames go: a file or standard output. Every record (a stream header or one
// frame with its header) is written whole or not at all: a failed write of a file is cut back to
// the end of the last whole record, so what stays on disk is always a valid stream.
class FrameSink {
public:
    // "-" is standard output, which must not be a terminal.
    static std::unique_ptr<FrameSink> open(const std::string& path, std::string& error);
    ~FrameSink();
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    // On failure returns false; error() says what went wrong.
    bool write(std::span<const iovec> pieces);
    const std::string& error() const { return error_; }

private:
    FrameSink(int fd, bool owned, std::string name);

    int fd_;
    bool owned_;
    bool truncatable_;  // a regular file: a partial record can be cut off
    off_t end_ = 0;     // end of the last whole record
    std::string name_;
    std::string error_;
};

}  // namespace tsr::cli
