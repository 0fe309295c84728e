// The status line tells the operator when the node has lost the radio
// software it reaches the air through, and when it is back.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "harness/settings.h"
#include "harness/vm.h"

namespace {

// A loopback port that nothing listens on: bound, then closed again.
uint16_t unused_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

TEST(RadioState, StatusLineSaysWhenTheRadioIsDown) {
    VirtualMachine vm;
    vm.write_file("vorn.cfg", main_settings());
    std::string error;
    ASSERT_TRUE(vm.node().agw_open("127.0.0.1:" + std::to_string(unused_port()), 1, error)) << error;
    vm.start_vorn({"-C"});
    ASSERT_TRUE(vm.expect_main_screen());
    EXPECT_TRUE(vm.expect_screen("Radio Down", 3)) << "no radio software answers";
    EXPECT_EQ(vm.row(18).find("Radio Down"), 20u) << "beside the title";
}

TEST(RadioState, NothingIsShownWithoutARadio) {
    VirtualMachine vm;
    vm.write_file("vorn.cfg", main_settings());
    vm.start_vorn({"-C"});
    ASSERT_TRUE(vm.expect_main_screen());
    vm.run_for(3);
    EXPECT_FALSE(vm.screen_contains("Radio Down"));
}

}  // namespace
