// How much resident memory a piece of code took at its peak, for tests that make sure a hostile
// input cannot bloat the process.
#pragma once

#include <cstddef>
#include <functional>

namespace sleevo::testing {

// Peak resident size reached while fn ran, less the resident size before it, in bytes. Where the
// system cannot reset its high-water mark the figure may be too high.
size_t PeakMemoryGrowth(const std::function<void()>& fn);

}  // namespace sleevo::testing
