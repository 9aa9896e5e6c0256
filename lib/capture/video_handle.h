#pragma once
#include <memory>
#include <string>
#include <vector>

#include "metadata/core.h"
#include "reader/source.h"

// One opened capture file with its metadata (read from a sidecar, or synthesised for CVBS).
// The metadata is declared after the source so that it goes first: a TBC source only points
// into it and never touches it on destruction.
struct tsr_video_source {
    std::unique_ptr<tsr::reader::ISource> source;
    std::unique_ptr<tsr::metadata::LdDecodeMetaData> metadata;
    bool isCvbs = false;

    explicit operator bool() const { return source != nullptr; }
};

// What a video handle owns. Members go in reverse order of declaration: extra chroma sources,
// the chroma source, the extras, then the primary.
struct tsr_video {
    tsr_video_source primary;
    std::string path;
    std::vector<tsr_video_source> extras;
    // Empty for composite captures.
    tsr_video_source chroma;
    // Parallel to `extras` when the extras were added as Y/C pairs.
    std::vector<tsr_video_source> extraChroma;
};
