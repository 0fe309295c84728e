/*
 * Builds and scans std::string text through C's variadic formatting, and names months.
 */
#include "base/format.h"

#include <cstdarg>
#include <cstdio>

std::string format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A failed or empty measurement gives an empty string; the terminating null is not counted.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

int scan(const std::string& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int fields = vsscanf(text.c_str(), format, args);
    va_end(args);
    return fields;
}

const char* month_name(int month) {
    static constexpr const char* NAMES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month >= 1 && month <= 12 ? NAMES[month - 1] : "???";
}
