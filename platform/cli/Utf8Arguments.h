// The command line as the programs take all text: UTF-8. On POSIX the arguments as
// given. On Windows argv holds them in the ANSI code page, which garbles or loses
// every character it cannot map (a Cyrillic file name on a German PC); the wide
// command line holds them all. Utf8ArgumentsPosix.cpp, Utf8ArgumentsWindows.cpp.
//
// Also makes the console show the programs' UTF-8 output as such on Windows.
#pragma once

#include <string>
#include <vector>

// The arguments' texts, as the system gives them.
std::vector<std::string> utf8ArgumentTexts(int argc, char** argv);

class Utf8Arguments {
public:
    Utf8Arguments(int argc, char** argv) : texts(utf8ArgumentTexts(argc, argv))
    {
        for (std::string& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    // The pointers point into this one's texts.
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int count() const { return static_cast<int>(texts.size()); }
    char** values() { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<char*> pointers;  // into texts, ending with a null pointer as argv does
};
