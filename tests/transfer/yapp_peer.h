// A scripted station that speaks YAPP to the program over the node: it reads
// the program's packets with the program's own packet reader (whose tests
// stand apart) and answers as a receiver or a sender would.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/state.h"
#include "core/core.h"
#include "harness/vm.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "transfer/yapp.h"

namespace yapp_test {

inline std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

inline const std::string RR = bytes({0x06, 0x01});
inline const std::string RF = bytes({0x06, 0x02});
inline const std::string AF = bytes({0x06, 0x03});
inline const std::string AT = bytes({0x06, 0x04});
inline const std::string CA = bytes({0x06, 0x05});
inline const std::string SI = bytes({0x05, 0x01});
inline const std::string EF = bytes({0x03, 0x01});
inline const std::string ET = bytes({0x04, 0x01});
inline const std::string CN = bytes({0x18, 0x00});
inline const std::string TX = bytes({0x10, 0x05}) + "hello";

// A counted packet: control, length (256 as 0), data.
inline std::string counted(int control, const std::string& data) {
    return static_cast<char>(control) + std::string(1, static_cast<char>(data.size() & 0xFF)) + data;
}
inline std::string header(const std::string& name, long size) {
    char text[32];
    std::snprintf(text, sizeof text, "%10ld", size);
    return counted(0x01, name + '\0' + text + '\0');
}

// Bytes of every value in no repeating pattern, then every value in order,
// then a run of FFh.
inline std::string every_byte(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (char& b : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x >> 24);
    }
    for (int v = 0; v < 256; ++v) s += static_cast<char>(v);
    return s + std::string(600, '\xFF');
}

struct packet {
    uint16_t type = YAPP_TIMEOUT;
    std::string data;
    uint64_t at_ms = 0;  // virtual time of its arrival
};

class YappPeer {
public:
    YappPeer(VirtualMachine& vm, Station& s) : vm_(vm), s_(s) {}

    // The program's next packet within seconds; YAPP_TIMEOUT for none. Text
    // that is no packet (the program's greeting) is passed over.
    packet next(double seconds = 400) {
        vm_.run_until([&] { return parse(); }, seconds);
        packet p = ready_ ? pending_ : packet{};
        ready_ = false;
        return p;
    }
    // The next packet, which must be of this kind.
    packet expect(uint16_t type, double seconds = 400) {
        packet p = next(seconds);
        EXPECT_EQ(p.type, type) << "at " << vm_.now_ms() << " ms";
        return p;
    }
    void send(const std::string& b) { vm_.send(s_, b); }
    // Runs until the program's receiver waits for a send-init (before, the
    // switch to transparent mode throws away what comes).
    void await_receiver() { vm_.expect_screen("Ready to Receive - Awaiting Send Ready"); }

    // Receives one file as a YAPP receiver until ET; answers the first
    // packet of kind tx_on with a text packet first. Counts every kind.
    std::string receive(uint16_t tx_on = YAPP_NONE) {
        std::string data;
        bool tx_sent = false;
        for (;;) {
            packet p = next();
            ++count[p.type];
            if (p.type == YAPP_TIMEOUT) {
                ADD_FAILURE() << "the sender stopped\n" << vm_.report();
                return data;
            }
            if (p.type == tx_on && !tx_sent) {
                tx_sent = true;
                send(TX);
                if (p.type != YAPP_DT) continue;
            }
            if (p.type == YAPP_SI) {
                send(RR);
            } else if (p.type == YAPP_HD) {
                header_text = p.data;
                send(RF);
            } else if (p.type == YAPP_DT) {
                data += p.data;
            } else if (p.type == YAPP_EF) {
                send(AF);
            } else if (p.type == YAPP_ET) {
                send(AT);
                return data;
            } else {
                ADD_FAILURE() << "unexpected packet " << p.type;
            }
        }
    }

    // Sends one file as a YAPP sender, with a text packet before the packet
    // of kind tx_before (SI, HD, the first DT, ET).
    void transmit(const std::string& name, const std::string& data, uint16_t tx_before = YAPP_NONE) {
        auto tx = [&](uint16_t where) {
            if (tx_before == where) send(TX);
        };
        await_receiver();
        tx(YAPP_SI);
        send(SI);
        expect(YAPP_RR);
        tx(YAPP_HD);
        send(header(name, static_cast<long>(data.size())));
        expect(YAPP_RF);
        std::string blocks;
        for (size_t at = 0; at < data.size(); at += 256) {
            if (at == 0 && tx_before == YAPP_DT) blocks += TX;
            blocks += counted(0x02, data.substr(at, 256));
        }
        send(blocks + EF);
        expect(YAPP_AF, 400 + static_cast<double>(data.size()) / 100);  // time for the data at 1000 baud
        tx(YAPP_ET);
        send(ET);
        expect(YAPP_AT);
    }

    // Offers one file as a sender, giving up at the first answer that does
    // not come: true when the receiver acknowledged the end of the file. A
    // cancel is acknowledged unless answer_cancel is false.
    bool offer(const std::string& name, const std::string& data, bool answer_cancel = true) {
        if (!vm_.run_until([&] { return vm_.screen_contains("Ready to Receive - Awaiting Send Ready"); }, 20))
            return false;
        send(SI);
        if (next(30).type != YAPP_RR) return false;
        send(header(name, static_cast<long>(data.size())));
        if (next(30).type != YAPP_RF) return false;
        for (size_t at = 0; at < data.size(); at += YAPP_DATA_MAX) send(counted(0x02, data.substr(at, YAPP_DATA_MAX)));
        send(EF);
        packet answer = next(30);
        if (answer.type == YAPP_CN && answer_cancel) send(CA);
        if (answer.type != YAPP_AF) return false;
        send(ET);
        next(30);
        return true;
    }

    std::map<uint16_t, int> count;
    std::string header_text;

private:
    bool parse() {
        if (ready_) return true;
        const std::string& got = s_.received();
        while (seen_ < got.size()) {
            if (!yapp_reader_feed(reader_, static_cast<uint8_t>(got[seen_++]))) continue;
            if (reader_.type == YAPP_NONE) continue;
            pending_ = {reader_.type, std::string(reinterpret_cast<const char*>(reader_.data), reader_.len),
                        vm_.now_ms()};
            ready_ = true;
            return true;
        }
        return false;
    }

    VirtualMachine& vm_;
    Station& s_;
    size_t seen_ = 0;
    yapp_reader reader_;
    packet pending_;
    bool ready_ = false;
};

// On the program's thread: runs the engine in state on one file of the home
// directory, once the connect lines have been read and passed over; the file
// is closed afterwards and yapp.result and yapp.bytes tell how it went.
inline void yapp_run_engine(VirtualMachine& vm, uint16_t state, const std::string& name) {
    program.home_dir = vm.home();
    link_io.link_port = 1;
    dos_setvect(0x1C, tick_handler);
    pc_delay(1000);
    while (link_read_char() >= 0) {
    }
    yapp_set_state(state);
    yapp.result = YAPP_NOT_COMPLETED;
    yapp.file = dos_fopen(name, state == YAPP_SEND_INIT ? "rb" : "wb");
    yapp.path = name;
    yapp.name = yapp_file_name(name);
    yapp_transfer(false);
    if (yapp.file) dos_fclose(yapp.file);
    yapp.file = nullptr;
}

}  // namespace yapp_test
