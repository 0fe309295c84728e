// The AGWPE frame codec and the server's texts.
#include "node/agw_frame.h"

#include <algorithm>

#include "platform/bytes.h"

namespace {

// Offsets in the header.
constexpr size_t AT_PORT = 0, AT_KIND = 4, AT_PID = 6, AT_FROM = 8, AT_TO = 18, AT_LEN = 28;

// A call into its 10-byte field: at most 9 characters, so that a NUL ends it.
void put_call(std::string& out, size_t at, const std::string& call) {
    size_t n = std::min(call.size(), AGW_CALL_FIELD - 1);
    out.replace(at, n, call, 0, n);
}

// A call field as the server sent it: up to its NUL, at most 9 characters,
// without blanks at the end.
std::string get_call(const uint8_t* p) {
    std::string call;
    for (size_t i = 0; i < AGW_CALL_FIELD - 1 && p[i] != 0; ++i) call += static_cast<char>(p[i]);
    while (!call.empty() && call.back() == ' ') call.pop_back();
    return call;
}

// Whether a monitored address (a call, an alias, a digipeater with its "*")
// is one the node can show: 1 to 10 letters, digits, "-" or "*".
bool address_ok(const std::string& a) {
    if (a.empty() || a.size() > 10) return false;
    return std::all_of(a.begin(), a.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '*';
    });
}

// Reads the word of text at pos up to the next blank; pos moves past it.
std::string next_word(const std::string& text, size_t& pos) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end < text.size() ? end + 1 : end;
    return word;
}

// The control field of a monitored header ("I S0 R1 pid=0xF0 Len=5 P=0 ")
// as the node's header shows it ("I S0 R1"): without the PID and the length,
// the poll or final bit as a bare "P" or "F" when set.
std::string control_words(const std::string& inside) {
    std::string out;
    size_t pos = 0;
    while (pos < inside.size()) {
        std::string w = next_word(inside, pos);
        if (w.empty() || w.rfind("pid=", 0) == 0 || w.rfind("Len=", 0) == 0 || w == "P=0" || w == "F=0") continue;
        if (w == "P=1" || w == "F=1") w = w.substr(0, 1);
        out += (out.empty() ? "" : " ") + w;
    }
    return out;
}

// Whether frames of this control field carry text: information and UI frames.
bool carries_text(const std::string& control) {
    return control == "I" || control.rfind("I ", 0) == 0 || control == "UI" || control.rfind("UI ", 0) == 0;
}

}  // namespace

std::string agw_encode(const AgwFrame& f) {
    std::string out(AGW_HEADER_SIZE, '\0');
    put32(out, AT_PORT, f.port);
    out[AT_KIND] = f.kind;
    out[AT_PID] = static_cast<char>(f.pid);
    put_call(out, AT_FROM, f.call_from);
    put_call(out, AT_TO, f.call_to);
    put32(out, AT_LEN, static_cast<uint32_t>(f.data.size()));
    return out + f.data;
}

AgwDecoder::Result AgwDecoder::push(uint8_t byte) {
    if (in_data_) {
        frame_.data += static_cast<char>(byte);
        if (--need_ > 0) return MORE;
        in_data_ = false;
        return FRAME;
    }
    header_[have_++] = byte;
    if (have_ < AGW_HEADER_SIZE) return MORE;
    have_ = 0;
    return header_done();
}

// A whole header: the frame is complete at once when it has no data.
AgwDecoder::Result AgwDecoder::header_done() {
    frame_ = AgwFrame{};
    frame_.port = get32(header_ + AT_PORT);
    frame_.kind = static_cast<char>(header_[AT_KIND]);
    frame_.pid = header_[AT_PID];
    frame_.call_from = get_call(header_ + AT_FROM);
    frame_.call_to = get_call(header_ + AT_TO);
    need_ = get32(header_ + AT_LEN);
    if (need_ > AGW_DATA_CAP) return BAD;
    if (need_ == 0) return FRAME;
    frame_.data.reserve(need_);
    in_data_ = true;
    return MORE;
}

void AgwDecoder::reset() {
    have_ = 0;
    need_ = 0;
    in_data_ = false;
    frame_ = AgwFrame{};
}

std::string agw_text(const std::string& data) {
    std::string text = data.substr(0, data.find('\0'));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

int agw_port_count(const std::string& text) {
    std::string digits = text.substr(0, text.find(';'));
    if (digits.empty() || digits.size() > 3) return -1;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
    int count = std::stoi(digits);
    return count <= AGW_MAX_PORTS ? count : -1;
}

std::string agw_monitor_lines(const std::string& data) {
    std::string text = data.substr(0, data.find('\0'));
    size_t eol = text.find('\r');
    std::string head = text.substr(0, eol);
    std::string body = eol == std::string::npos ? "" : text.substr(eol + 1);
    while (!body.empty() && body.back() == '\r') body.pop_back();

    // " 1:Fm SRC To DEST [Via D1,D2] <CONTROL>[hh:mm:ss]"
    size_t pos = head.find_first_not_of(' ');
    size_t colon = head.find(":Fm ", pos == std::string::npos ? 0 : pos);
    size_t lt = head.find('<');
    size_t gt = head.find('>', lt == std::string::npos ? 0 : lt);
    if (pos == std::string::npos || colon == std::string::npos || lt == std::string::npos || gt == std::string::npos)
        return "";
    std::string addresses = head.substr(colon + 4, lt - colon - 4);
    size_t at = 0;
    std::string src = next_word(addresses, at);
    std::string to = next_word(addresses, at);
    std::string dest = next_word(addresses, at);
    std::string via = next_word(addresses, at);
    std::string path = via == "Via" ? next_word(addresses, at) : "";
    if (!address_ok(src) || to != "To" || !address_ok(dest)) return "";
    if (!via.empty() && via != "Via") return "";
    std::string line = src + ">" + dest;
    size_t p = 0;
    while (p < path.size()) {
        size_t comma = path.find(',', p);
        std::string digi = path.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
        if (!address_ok(digi)) return "";
        line += "," + digi;
        p = comma == std::string::npos ? path.size() : comma + 1;
    }
    std::string control = control_words(head.substr(lt + 1, gt - lt - 1));
    line += " Port=1 <" + control + ">";
    if (body.empty() || !carries_text(control)) return line + "\r";
    return line + ":\r" + body + "\r";
}

std::string agw_via_data(const std::vector<std::string>& digis) {
    std::string out(1, static_cast<char>(digis.size()));
    for (const std::string& digi : digis) {
        std::string field(AGW_CALL_FIELD, '\0');
        put_call(field, 0, digi);
        out += field;
    }
    return out;
}
