#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "synth/synth.h"

// Names for the cases of parameterised tests, so that CTest and --gtest_filter show "pal_2" rather
// than an index: each test passes a function from its case to words, made into a test name here.
namespace tsr::test {

// Letters and digits kept, everything else one underscore.
inline std::string testName(const std::string& words) {
    std::string name;
    for (const char c : words) {
        const bool keep = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (keep) name.push_back(c);
        else if (!name.empty() && name.back() != '_') name.push_back('_');
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "case" : name;
}

// The generator for INSTANTIATE_TEST_SUITE_P: words(case) plus the index, which keeps names unique.
template <typename Words>
auto caseNames(Words words) {
    return [words](const auto& info) { return testName(words(info.param)) + "_" + std::to_string(info.index); };
}

inline std::string nameOf(::tsr::synth::Standard standard) { return ::tsr::synth::standardName(standard); }
inline std::string nameOf(::tsr::synth::Pattern pattern) { return ::tsr::synth::patternName(pattern); }

}  // namespace tsr::test
