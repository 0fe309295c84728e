// Interrupt 14h: the serial-port services as the packet node extends them,
// decoded from the registers into the node's calls. Every call is a poll of
// the link.
#include "platform/bios.h"
#include "platform/host.h"
#include "platform/int14_node.h"

namespace {

// A machine without a node: the presence test fails and every stream is empty.
class AbsentNode : public Int14Node {
public:
    bool has_stream(int) const override { return false; }
    bool present(int) override { return false; }
    bool send_byte(int, uint8_t) override { return false; }
    int take_byte(int) override { return -1; }
    uint16_t status(int) const override { return 0; }
    void command_mode(int) override {}
    bool connection(int, uint16_t&, uint16_t&, uint16_t&) override { return false; }
    void end_connection(int) override {}
    size_t take_bytes(int, uint8_t*, size_t) override { return 0; }
    size_t give_bytes(int, const uint8_t*, size_t) override { return 0; }
    const uint8_t* stream_record(uint16_t, uint16_t) const override { return nullptr; }
};

AbsentNode absent;
Int14Node* installed = nullptr;

// One function on an existing stream; true when it found something (a byte
// waiting or taken, a connection, a change of state).
bool stream_function(Int14Node& node, Regs& r) {
    int s = r.dx;
    switch (r.ah()) {
    case 1: {  // send a byte
        bool sent = node.send_byte(s, r.al());
        r.set_ah(sent ? 0 : 0x80);
        return sent;
    }
    case 2: {  // take a byte
        int byte = node.take_byte(s);
        r.ax = byte < 0 ? 0x8000 : static_cast<uint16_t>(byte);
        return byte >= 0;
    }
    case 3:  // status word
        r.ax = node.status(s);
        return (r.ax & NODE_ST_DATA) != 0;
    case 7:  // command mode
        node.command_mode(s);
        return true;
    case 0x1F:
        if (r.al() == 1) {
            uint16_t state = 0;
            bool connected = node.connection(s, state, r.es, r.si);
            r.ax = state;
            return connected;
        }
        if (r.al() == 0x10) {
            node.end_connection(s);
            return true;
        }
        return false;
    default: return false;
    }
}

}  // namespace

Int14Node& pc_node() { return installed ? *installed : absent; }

void pc_set_node(Int14Node* node) { installed = node; }

bool bios_int14_on(Int14Node& node, Regs& r) {
    if (r.ah() == 4) {
        bool there = node.present(r.dx);
        r.ax = there ? 0xAA55 : 0;
        return there;
    }
    if (!node.has_stream(r.dx)) {
        r.ax = 0;
        return false;
    }
    return stream_function(node, r);
}

void bios_int14(Regs& r) {
    bool found = bios_int14_on(pc_node(), r);
    pc_poll("interrupt 14h", found);
}

size_t bios_int14_read(uint16_t dx, uint8_t* into, size_t most) {
    size_t taken = pc_node().take_bytes(dx, into, most);
    pc_poll("interrupt 14h", taken > 0);
    return taken;
}

size_t bios_int14_write(uint16_t dx, const uint8_t* from, size_t n) {
    size_t given = pc_node().give_bytes(dx, from, n);
    pc_poll("interrupt 14h", given > 0);
    return given;
}

const uint8_t* bios_int14_record(uint16_t es, uint16_t si) { return pc_node().stream_record(es, si); }
