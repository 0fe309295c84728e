// Text helpers that every layer shares: the end-of-text byte, ASCII digits,
// upper case for ASCII letters only (a callsign or a command is ASCII; other
// bytes are data and stay as they are), blank-separated words, and trimming
// of blanks.
#pragma once

#include <string>
#include <vector>

// The byte that ends a DOS text file, a message's text and a message sent
// to a BBS: Ctrl-Z.
constexpr char CTRL_Z = 0x1A;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string text_upper(std::string text) {
    for (char& c : text) c = ascii_upper(c);
    return text;
}

// Lower case the same way: for ASCII letters only.
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string text_lower(std::string text) {
    for (char& c : text) c = ascii_lower(c);
    return text;
}

// The words of a text between blanks and tabs.
inline std::vector<std::string> text_words(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while ((i = text.find_first_not_of(" \t", i)) != std::string::npos) {
        size_t end = text.find_first_of(" \t", i);
        out.push_back(text.substr(i, end == std::string::npos ? end : end - i));
        i = end;
    }
    return out;
}

// The text without the blanks and tabs at either end.
inline std::string text_trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
