/*
 * Turns system clock times into the millisecond stamps used by change-log rows and record ids.
 */
#include "store/store.h"

std::int64_t millis_since_epoch(std::chrono::system_clock::time_point time)
{
    // Rounds towards the past: 1.9 ms gives 1, -0.5 ms gives -1 and then 0.
    auto const millis = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return millis < 0 ? 0 : static_cast<std::int64_t>(millis);
}

std::int64_t now_millis()
{
    return millis_since_epoch(std::chrono::system_clock::now());
}
