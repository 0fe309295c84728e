// A node installed as the machine's node, driven through interrupt 14h with
// invented times.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "harness/loopback_server.h"
#include "node/node.h"
#include "platform/bios.h"

class NodeTest : public ::testing::Test {
protected:
    static constexpr int LINK = 1;  // the terminal's stream
    static constexpr int MH = 2;    // the heard-list stream

    void SetUp() override {
        node.set_own_call("G0ABC");
        node.service(now);
        pc_set_node(&node);
    }
    void TearDown() override { pc_set_node(nullptr); }

    // One interrupt 14h call on a stream.
    Regs call(uint8_t ah, uint8_t al, int stream) {
        Regs r = bios_int14_regs(ah, al, stream);
        bios_int14(r);
        return r;
    }

    uint16_t status(int stream) { return call(3, 0, stream).ax; }
    bool carrier(int stream) { return (status(stream) & NODE_ST_CARRIER) != 0; }

    // Sends text as the program does: a byte at a time, each one taken.
    void type(int stream, const std::string& text) {
        for (char c : text) ASSERT_EQ(call(1, static_cast<uint8_t>(c), stream).ah(), 0) << "byte refused";
    }

    // Everything waiting on a stream.
    std::string read_all(int stream) {
        std::string out;
        for (int guard = 0; guard < 1 << 20 && (status(stream) & NODE_ST_DATA); ++guard)
            out += static_cast<char>(call(2, 0, stream).al());
        return out;
    }

    // Puts a stream into service as the program does for its heard-list stream.
    void setup_application(int stream, uint8_t mask) {
        call(7, 0, stream);
        char appl[16];
        std::snprintf(appl, sizeof appl, "APPL $%02X\r", mask);
        type(stream, std::string("ECHO OFF\r") + appl + "MONITOR OFF\rCONOK ON\r");
        read_all(stream);
    }

    // Sends bytes as the program does, the node's time standing, until the
    // stream has no room left (its station takes no more); false when the
    // room never runs out.
    bool send_until_full(int stream) {
        for (size_t sent = 0; sent < (64u << 20) && (status(stream) & NODE_ST_CTS); ++sent) {
            call(1, 'z', stream);
            if (sent % 1024 == 0) run(0);
        }
        return (status(stream) & NODE_ST_CTS) == 0;
    }

    // Moves time on by ms and lets the node work.
    void run(uint64_t ms = 0) {
        now += ms;
        node.service(now);
    }

    // Lets the node do everything due by now.
    void settle() {
        for (int guard = 0; guard < 10000 && node.next_due() <= now; ++guard) node.service(now);
    }

    Node node;
    uint64_t now = 1000;
};
