#include "state/session_thread.h"

#include "secure/thread_residue.h"
#include "state/app.h"

#include <thread>

void start_session_thread(App& app, std::move_only_function<void()> body)
{
    auto& tally = app.session_threads();
    {
        std::scoped_lock lock(tally.mutex);
        ++tally.running;
    }
    auto ended = [&tally] {
        std::scoped_lock lock(tally.mutex);
        --tally.running;
        tally.ended.notify_all();
    };
    try {
        // The new thread starts with this one's registers; the caller has just read the login.
        scrub_thread_residue();
        std::thread([body = std::move(body), ended]() mutable {
            {
                auto run = std::move(body);
                run();
            }
            // glibc keeps the stacks of ended threads for new ones, with what the session left on it.
            scrub_thread_residue();
            ended();
        }).detach();
    } catch (...) {
        ended();
        throw;
    }
}
