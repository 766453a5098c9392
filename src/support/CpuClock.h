// The processor time of the calling thread, for budgets that must not depend on how busy the
// machine is.
#pragma once

namespace sleevo {

// Seconds of processor time (user and system) the calling thread has used so far.
double ThreadCpuSeconds();

}  // namespace sleevo
