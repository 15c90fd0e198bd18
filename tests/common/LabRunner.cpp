#include "tests/common/LabRunner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace QuveTest {
namespace {

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

std::string FixturePath(const std::string& name) {
    return std::string(QUVE_LAB_FIXTURES) + "/" + name;
}

std::string TempPath(const std::string& name) {
    return testing::TempDir() + "quvela_lab_" + std::to_string(::getpid()) + "_" + name;
}

LabRun RunLab(const std::string& arguments, const std::string& input) {
    const std::string base = TempPath("run");
    std::ofstream(base + ".in") << input;
    const std::string command =
        std::string(QUVELA_LAB) + " " + arguments + " <" + base + ".in >" + base + ".out 2>" + base + ".err";
    const int status = std::system(command.c_str());
    LabRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadLines(base + ".out");
    run.err = ReadLines(base + ".err");
    for (const char* suffix : {".in", ".out", ".err"}) {
        std::remove((base + suffix).c_str());
    }
    return run;
}

} // namespace QuveTest
