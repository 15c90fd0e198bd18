#pragma once

// Linking this into a test program replaces the global allocation functions with ones that
// count every allocation, so a test can prove that a hot path allocates nothing. Give such a
// test its own executable: the replacement applies to the whole program.
namespace QuveTest {

// Allocations made by the program so far (every form of operator new).
long AllocationCount();

} // namespace QuveTest
