// Interrupt 14h: the serial-port services as the packet node extends them,
// answered by the machine's node. Every call is a poll of the link.
#include "node/node.h"
#include "platform/bios.h"
#include "platform/host.h"

void bios_int14(Regs& r)
{
    bool found = pc_node().int14(r);
    pc_poll("interrupt 14h", found);
}

size_t bios_int14_read(uint16_t dx, uint8_t* into, size_t most)
{
    size_t taken = pc_node().take_bytes(dx, into, most);
    pc_poll("interrupt 14h", taken > 0);
    return taken;
}

size_t bios_int14_write(uint16_t dx, const uint8_t* from, size_t n)
{
    size_t given = pc_node().give_bytes(dx, from, n);
    pc_poll("interrupt 14h", given > 0);
    return given;
}

const uint8_t* bios_int14_record(uint16_t es, uint16_t si)
{
    return pc_node().stream_record(es, si);
}
