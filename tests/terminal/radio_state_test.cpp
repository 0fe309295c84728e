// The status line tells the operator when the node has lost the radio
// software it reaches the air through, and when it is back.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "harness/settings.h"
#include "harness/vm.h"

namespace {

TEST(RadioState, StatusLineSaysWhenTheRadioIsDown) {
    VirtualMachine vm;
    vm.write_file("vorn.cfg", main_settings());
    std::string error;
    ASSERT_TRUE(vm.node().agw_open("127.0.0.1:" + std::to_string(e2e::free_port()), 1, error)) << error;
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
