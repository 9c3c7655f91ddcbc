// Controls of the plain thread backend for tests: make the next thread start fail, as a system
// out of threads would.
#pragma once

namespace duskwind {

// Makes the next startTimeCriticalThread fail; the one after it succeeds again.
void nullThreadFailNextStart();

}  // namespace duskwind
