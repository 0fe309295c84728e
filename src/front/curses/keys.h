// Terminal key decoding: the bytes a terminal sends for its keys become BIOS
// key words (scan code in the high byte, character in the low byte, 0 for
// extended keys), one byte at a time, on a clock the caller supplies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How long a pending ESC (or an unfinished sequence) waits for its next byte.
constexpr uint64_t KEY_ESC_TIMEOUT_MS = 50;
// The deadline when nothing is pending.
constexpr uint64_t KEY_NO_DEADLINE = UINT64_MAX;

class KeyDecoder {
public:
    // Takes one byte that arrived at now_ms; appends the keys it completes.
    void feed(uint8_t byte, uint64_t now_ms, std::vector<uint16_t>& keys);
    // The millisecond at which what is pending must be decided, or KEY_NO_DEADLINE.
    uint64_t deadline() const;
    // Decides what is pending once its deadline has passed: a lone ESC is the
    // Esc key, an unfinished sequence is dropped.
    void expire(uint64_t now_ms, std::vector<uint16_t>& keys);

private:
    enum class State { ground, escape, sequence, utf8 };

    void feed_ground(uint8_t byte, std::vector<uint16_t>& keys);
    void feed_escape(uint8_t byte, std::vector<uint16_t>& keys);
    void escape_with(uint8_t byte, std::vector<uint16_t>& keys);
    void feed_sequence(uint8_t byte, std::vector<uint16_t>& keys);
    void feed_utf8(uint8_t byte, std::vector<uint16_t>& keys);
    void finish_sequence(std::vector<uint16_t>& keys);
    void start_utf8(char32_t bits, int continuations, char32_t min);
    void emit_escapes(std::vector<uint16_t>& keys);
    void reset();

    State state_ = State::ground;
    uint64_t last_ms_ = 0;     // when the last byte of what is pending came
    bool meta_ = false;        // an ESC came before the pending ESC (Alt prefix)
    std::string sequence_;     // the bytes of the sequence after its ESC
    bool too_long_ = false;    // the sequence outgrew any known one: drop it
    char32_t code_point_ = 0;  // the UTF-8 character being assembled
    int utf8_left_ = 0;        // continuation bytes still to come
    char32_t utf8_min_ = 0;    // the smallest code point of that length
};
