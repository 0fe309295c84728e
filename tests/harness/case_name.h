// Names for the cases of parameterised tests, made from their descriptions,
// so that test names stay the same from build to build.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// A test name from a case's description: its words joined, each capitalised.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& test_info) {
    std::string name;
    bool word_start = true;
    for (const char* p = test_info.param.what; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!isalnum(c)) {
            word_start = true;
            continue;
        }
        name += static_cast<char>(word_start ? toupper(c) : c);
        word_start = false;
    }
    return name;
}
