// A replacement of the global operator new for tests that make one
// allocation fail on purpose: plug-ins loaded into the test program allocate
// through it too. Link docsuite_failing_new to use it; until a failure is
// armed it only passes allocations on to malloc.
#pragma once
#include <cstdint>

namespace docsuite::testing {

// Which allocations count: operator new alone, or the host heap's blocks and
// drawing objects too (what a plug-in asks of the service tables).
enum class Allocations { New, NewAndHostHeap };

// Lets `skip` further allocations succeed, then makes the next one fail
// (operator new throws std::bad_alloc, the nothrow form returns null, a host
// heap request returns null); the ones after it succeed again.
void FailAllocationAfter(int64_t skip, Allocations which = Allocations::New);
// Disarms a failure that has not happened yet; true when it had happened.
bool StopFailingAllocations();

// Runs run(k) for k = 0, 1, ... while it reports that the failure it armed
// happened: run sets up, calls FailAllocationAfter(k) right before the call
// it tests, returns StopFailingAllocations() right after it, and tears down.
// Returns the number of runs in which an allocation failed.
template <class Run>
int ForEachAllocationFailure(Run&& run, int limit = 100000) {
    int failed = 0;
    while (failed < limit && run(failed)) ++failed;
    return failed;
}

}  // namespace docsuite::testing
