// What the operator is told after a start-up failure, beside the message.
#include "start_advice.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One row of the table: what becomes the test's name, console is the text the program wrote, and
// advice is the whole answer expected, empty where there is nothing to advise.
struct AdviceCase {
    const char* what;
    const char* console;
    const char* advice;  // "%s" for the home, without its "/"
};

// GoogleTest finds this by argument lookup and prints the case by its description; without it a
// failure would show the struct as raw bytes.
void PrintTo(const AdviceCase& c, std::ostream* out) { *out << c.what; }

// The TEST_F tests below share this fixture for its temporary directory only; they have no
// parameter and so must not call GetParam.
class StartAdvice : public testing::TestWithParam<AdviceCase> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorn-advice-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

std::string with_home(std::string text, const std::string& home) {
    // The search starts again from the front after each replacement, so a text may name the home
    // several times, but the home itself must not contain "%s".
    for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, home);
    return text;
}

// Test names may not contain spaces, so the words are run together with capitals: "no colour file"
// becomes "NoColourFile". Descriptions must stay different from each other, as the names have to
// be unique.
std::string case_name(const testing::TestParamInfo<AdviceCase>& test_info) {
    std::string name;
    bool start = true;
    for (const char* p = test_info.param.what; *p; ++p) {
        if (*p == ' ') {
            start = true;
            continue;
        }
        name += start ? static_cast<char>(toupper(static_cast<unsigned char>(*p))) : *p;
        start = false;
    }
    return name;
}

}  // namespace

TEST_P(StartAdvice, NamesThePathAndWhatToDo) {
    const AdviceCase& c = GetParam();
    EXPECT_EQ(start_failure_advice(c.console, dir + "/", "vorn.cfg"), with_home(c.advice, dir));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StartAdvice,
    testing::Values(
        AdviceCase{"no colour file", "Missing File - VORN.CLR\n",
                   "vorn: looked for %s/vorn.clr\n"
                   "vorn: run \"vorn --home %s --init\" to add what the home lacks (files already there are kept)\n"},
        AdviceCase{"no settings file", "Missing File - OTHER.CFG\n",
                   "vorn: looked for %s/OTHER.CFG\n"
                   "vorn: run \"vorn --home %s --init\" to add what the home lacks (files already there are kept)\n"},
        AdviceCase{"bad stream", "Unrecognised COM Port 16\n",
                   "vorn: read %s/vorn.cfg\n"
                   "vorn: its first line must be the node stream of the terminal, 1 to 15\n"},
        AdviceCase{"short mailbox settings", "Missing Information in VORNPMS.CFG\n",
                   "vorn: read %s/pms/vornpms.cfg\n"
                   "vorn: it ends before a line it needs (the README lists them); move it away and run "
                   "\"vorn --home %s --init\" for a new one\n"},
        AdviceCase{"the farewell", "Ok, bye bye .....\n", ""}, AdviceCase{"nothing written", "", ""}),
    case_name);

TEST_F(StartAdvice, HomeThatIsNotThereIsToBeMade) {
    // The directory "new" is never created, so the advice is to make a home rather than to add
    // files to one.
    EXPECT_EQ(start_failure_advice("Missing File - VORN.CLR\n", dir + "/new/", "vorn.cfg"),
              "vorn: looked for " + dir +
                  "/new/vorn.clr\n"
                  "vorn: there is no home directory " +
                  dir + "/new: run \"vorn --home " + dir + "/new --init\" to make one\n");
}

TEST_F(StartAdvice, TheMessageIsTheLastLineWritten) {
    // The earlier line must not affect the advice. The settings file is passed as OTHER.CFG to
    // show that the answer names the file it was given, not a fixed vorn.cfg.
    EXPECT_EQ(
        start_failure_advice("some text\nUnrecognised COM Port 0\n", dir + "/", "OTHER.CFG"),
        "vorn: read " + dir + "/OTHER.CFG\nvorn: its first line must be the node stream of the terminal, 1 to 15\n");
}
