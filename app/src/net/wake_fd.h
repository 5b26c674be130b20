#pragma once

#include "handle/unique_fd.h"

// An owned eventfd that one thread signals and another's poll waits on. Readable from the first
// signal until a drain; any thread, never blocks.
class WakeFd {
public:
    WakeFd();

    void signal() const;
    void drain() const;
    int fd() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
};
