// The KISS codec.
#include "node/kiss.h"

// Wraps data for a TNC and unwraps what it sends. The encoder escapes as it copies; the decoder
// gathers unescaped bytes between FENDs and, at the closing one, splits off the type byte and
// publishes the frame. A damaged frame is skipped up to its next FEND.
std::string kiss_encode(uint8_t port, uint8_t command, const std::string& data) {
    std::string out(1, static_cast<char>(KISS_FEND));
    uint8_t type = static_cast<uint8_t>((port & 0x0F) << 4 | (command & 0x0F));
    // Index 0 is the type byte, which needs escaping as well: port 12 with command 0 is 0xC0, a
    // FEND.
    for (size_t i = 0; i <= data.size(); ++i) {
        uint8_t b = i == 0 ? type : static_cast<uint8_t>(data[i - 1]);
        if (b == KISS_FEND) out += {static_cast<char>(KISS_FESC), static_cast<char>(KISS_TFEND)};
        else if (b == KISS_FESC) out += {static_cast<char>(KISS_FESC), static_cast<char>(KISS_TFESC)};
        else out += static_cast<char>(b);
    }
    out += static_cast<char>(KISS_FEND);
    return out;
}

bool KissDecoder::push(uint8_t byte) {
    if (byte == KISS_FEND) {
        // Back-to-back FENDs (a TNC's filler) make empty frames: none is one.
        bool whole = !body_.empty() && !spoilt_ && !escaped_;
        if (whole) {
            frame_.port = static_cast<uint8_t>(static_cast<uint8_t>(body_[0]) >> 4);
            frame_.command = static_cast<uint8_t>(body_[0]) & 0x0F;
            frame_.data = body_.substr(1);
        }
        body_.clear();
        escaped_ = spoilt_ = false;
        // The FEND that closes one frame also opens the next.
        in_frame_ = true;
        return whole;
    }
    if (spoilt_ || !in_frame_) return false;
    if (escaped_) {
        escaped_ = false;
        if (byte == KISS_TFEND) byte = KISS_FEND;
        else if (byte == KISS_TFESC) byte = KISS_FESC;
        else spoilt_ = true;
    } else if (byte == KISS_FESC) {
        escaped_ = true;
        return false;
    }
    if (body_.size() > KISS_FRAME_CAP) spoilt_ = true;
    if (!spoilt_) body_ += static_cast<char>(byte);
    return false;
}

void KissDecoder::reset() {
    body_.clear();
    escaped_ = spoilt_ = in_frame_ = false;
}
