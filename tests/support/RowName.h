// Names a parameterised test case after its row's `given` text, so that a
// failing case reads as a sentence: "the reply ends short" -> TheReplyEndsShort.
#pragma once

#include <cctype>
#include <gtest/gtest.h>
#include <string>

struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        std::string name;
        bool wordStart = true;
        for (const char c : std::string(info.param.given)) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                wordStart = true;
                continue;
            }
            name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            wordStart = false;
        }
        return name;
    }
};
