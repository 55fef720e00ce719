#pragma once
#include <memory>
#include <mutex>

namespace kit {

// Holds the installed backend of one platform service: the real one (made on first use) until a
// test installs another.
template <class Backend, class Real>
class BackendSlot final {
public:
    [[nodiscard]] std::shared_ptr<Backend> get()
    {
        std::lock_guard lock(mutex);
        if (!backend)
            backend = std::make_shared<Real>();
        return backend;
    }

    void set(std::shared_ptr<Backend> next)
    {
        std::lock_guard lock(mutex);
        backend = std::move(next);
    }

private:
    std::mutex mutex;
    std::shared_ptr<Backend> backend;
};

} // namespace kit
