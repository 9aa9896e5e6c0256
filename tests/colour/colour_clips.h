#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vs_host.h"

// Small constant-colour clips in the real core, tagged with the properties a test needs.
namespace tsr::test {

struct Format {
    int family, sampleType, bits, ssW, ssH;
};

inline constexpr Format kYuv444Ps{cfYUV, stFloat, 32, 0, 0};
inline constexpr Format kYuv420Ps{cfYUV, stFloat, 32, 1, 1};
inline constexpr Format kYuv440Ps{cfYUV, stFloat, 32, 0, 1};
inline constexpr Format kYuv444P8{cfYUV, stInteger, 8, 0, 0};
inline constexpr Format kYuv420P8{cfYUV, stInteger, 8, 1, 1};
inline constexpr Format kYuv440P8{cfYUV, stInteger, 8, 0, 1};
inline constexpr Format kYuv422P10{cfYUV, stInteger, 10, 1, 0};
inline constexpr Format kYuv444P16{cfYUV, stInteger, 16, 0, 0};
inline constexpr Format kYuv420P16{cfYUV, stInteger, 16, 1, 1};
inline constexpr Format kRgb24{cfRGB, stInteger, 8, 0, 0};
inline constexpr Format kRgbS{cfRGB, stFloat, 32, 0, 0};
inline constexpr Format kGrayS{cfGray, stFloat, 32, 0, 0};

using Props = std::vector<std::pair<const char*, int64_t>>;

// What decode_4fsc_video tags a PAL clip with.
inline const Props kPalProps{{"_Primaries", 5}, {"_Transfer", 1}, {"_Matrix", 5}, {"_ColorRange", 1}};
inline const Props kPalRgbProps{{"_Primaries", 5}, {"_Transfer", 1}, {"_Matrix", 0}};

// A 2-frame clip of one colour (per plane, in the format's own units) with the given properties.
inline Clip colourClip(VsCore& host, Format f, const std::vector<double>& colour, const Props& props,
                       int width = 40, int height = 8) {
    Args blank;
    blank.set("width", width).set("height", height).set("length", 2);
    blank.set("format", int64_t{host.api()->queryVideoFormatID(f.family, f.sampleType, f.bits, f.ssW, f.ssH,
                                                                host.core())});
    for (double c : colour) blank.set("color", c);
    Result made = host.invokeIn("com.vapoursynth.std", "BlankClip", blank);
    EXPECT_EQ(made.error, "");
    if (props.empty()) return std::move(made.clip);
    Args tag;
    tag.set("clip", made.clip.node());
    for (const auto& [key, value] : props) tag.set(key, value);
    Result tagged = host.invokeIn("com.vapoursynth.std", "SetFrameProps", tag);
    EXPECT_EQ(tagged.error, "");
    return std::move(tagged.clip);
}

// A filter of the plugin on `clip`, plus what `more` sets.
inline Result applyTo(VsCore& host, const char* function, const Clip& clip, const std::function<void(Args&)>& more) {
    Args args;
    args.set("clip", clip.node());
    if (more) more(args);
    return host.invoke(function, args);
}

// The clip converted by the host's resize plugin.
inline Clip resized(VsCore& host, const Clip& clip, Format f, const std::function<void(Args&)>& more = {}) {
    Args args;
    args.set("clip", clip.node());
    args.set("format", int64_t{host.api()->queryVideoFormatID(f.family, f.sampleType, f.bits, f.ssW, f.ssH,
                                                               host.core())});
    if (more) more(args);
    Result result = host.invokeIn("com.vapoursynth.resize", "Point", args);
    EXPECT_EQ(result.error, "");
    return std::move(result.clip);
}

// The three samples of pixel (0, 0), as floats whatever the format.
inline std::vector<double> firstPixel(const Frame& frame) {
    const VSVideoFormat& f = *vsApi()->getVideoFrameFormat(frame.get());
    std::vector<double> values;
    for (int p = 0; p < f.numPlanes; ++p) {
        if (f.sampleType == stFloat)
            values.push_back(frame.sample(p, 0, 0));
        else if (f.bytesPerSample == 1)
            values.push_back(frame.at<uint8_t>(p, 0, 0));
        else
            values.push_back(frame.at<uint16_t>(p, 0, 0));
    }
    return values;
}

}  // namespace tsr::test
