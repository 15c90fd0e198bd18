#pragma once

#include <string>
#include <vector>

// Runs the native quvela-lab binary as a developer would, for the tests of its subcommands.
namespace QuveTest {

struct LabRun {
    int exitCode = -1;            // -1 when the tool did not exit normally
    std::vector<std::string> out; // standard output, line by line
    std::vector<std::string> err; // standard error, line by line
};

// `quvela-lab <arguments>` with `input` on standard input. The arguments go through the shell,
// so paths in them must not need quoting.
LabRun RunLab(const std::string& arguments, const std::string& input = "");

// A small file of tests/common/fixtures, such as a hostile image or sound header.
std::string FixturePath(const std::string& name);

// A path in the test temporary folder unique to this process, so builds that run their tests
// at the same time do not collide.
std::string TempPath(const std::string& name);

} // namespace QuveTest
