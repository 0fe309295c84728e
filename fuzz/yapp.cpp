// A station's bytes through the YAPP packet reader, then through the engine
// as the sender's or the receiver's other end (the first byte chooses), in
// pieces with time passing between them: long enough for the engine's
// timeouts and retries to come into play.
#include "transfer/yapp.h"

#include "fuzz.h"
#include "screen/colour.h"
#include "transfer/yapp_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    yapp_reader reader;
    for (size_t i = 1; i < size; ++i) {
        if (yapp_reader_feed(reader, data[i]) && reader.len > YAPP_DATA_MAX) __builtin_trap();
    }
    VirtualMachine vm;
    vm.node().set_own_call("G0ABC");
    vm.node().set_link_port(1);
    colour_load_colour();
    Station& station = vm.station("G4XYZ");
    if (!vm.connect(station, "G0ABC")) return 0;
    bool sending = data[0] & 1;
    if (sending) vm.write_file("OUT.BIN", std::string(600, 'x') + "end");
    vm.start([&vm, sending] {
        yapp_test::yapp_run_engine(vm, sending ? YAPP_SEND_INIT : YAPP_RCV_WAIT, sending ? "OUT.BIN" : "IN.BIN");
        return 0;
    });
    vm.run_for(2);
    for (const std::string& piece : fuzz_pieces(data + 1, size - 1, 16)) {
        if (vm.finished()) break;
        if (!piece.empty()) vm.send(station, piece);
        vm.run_for(data[0] & 2 ? 70 : 1);
    }
    vm.disconnect(station);
    fuzz_run_out(vm, 4, 120);
    if (!vm.finished()) vm.fail("the engine goes on after the station has gone");
    return 0;
}
