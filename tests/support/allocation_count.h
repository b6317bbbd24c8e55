// Counting the allocations a piece of code makes: a test program that links
// tests::allocation_count has the global operator new replaced by one that
// counts while counting is on. Link it only into a program of its own.
#pragma once

namespace test_support {

// Starts counting from zero.
void start_counting_allocations();
// Stops counting; the number of allocations since the start.
long stop_counting_allocations();

}  // namespace test_support
