#pragma once

namespace kit {

// The process's heap.
class Memory final {
public:
    // Gives memory that has been freed back to the system. The allocator keeps freed memory for
    // reuse (an arena per thread that allocated it), so after a large job on a worker thread the
    // process would go on holding what that job has let go of.
    static void returnFreedMemory();
};

} // namespace kit
