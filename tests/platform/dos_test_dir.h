// A fresh temporary directory per test, mapped as drive C, with helpers to
// put files there and look at them as bytes.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "platform/dos_path.h"
#include "platform/host.h"

class DosTempDir : public ::testing::Test {
protected:
    std::string dir;  // host path of the test's directory (no trailing "/")

    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vorn-dos-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        char real[PATH_MAX];
        ASSERT_NE(realpath(buf.data(), real), nullptr);
        dir = real;
        dos_path_reset();
        dos_set_critical_handler(nullptr);
        dos_fail_next_io(0);
        if (map_c()) dos_map_drive(2, dir);
    }

    void TearDown() override {
        dos_set_critical_handler(nullptr);
        dos_fail_next_io(0);
        dos_path_reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Whether SetUp maps drive C to the directory.
    virtual bool map_c() const { return true; }

    std::string host(const std::string& rel) const { return rel.empty() ? dir : dir + "/" + rel; }

    void write_file(const std::string& rel, const std::string& bytes) const {
        std::ofstream out(host(rel), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    std::string read_file(const std::string& rel) const {
        std::ifstream in(host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool exists(const std::string& rel) const {
        struct stat st;
        return lstat(host(rel).c_str(), &st) == 0;
    }

    void make_dir(const std::string& rel) const { std::filesystem::create_directories(host(rel)); }

    // The names in a directory, sorted.
    std::vector<std::string> names(const std::string& rel = "") const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(host(rel))) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
};
