// How many processors this process may run on: the processors of its
// affinity mask (taskset, a container's cpuset, a job object), not all the
// machine has. Encoder threads are sized from it, as libx264 sizes its own.
#pragma once

namespace kelvo::encoders {

// At least 1.
unsigned UsableProcessors() noexcept;

}  // namespace kelvo::encoders
