/*
 * Lets session code be written as coroutines that call each other without a scheduler. Awaiting a
 * Task stores the waiter's handle in the promise and jumps into the body; the final suspend jumps
 * back to that handle. The Task object owns the coroutine frame, result included, and destroys
 * both when it goes. Ordinary code enters through start_detached, which wraps a Task<void> in a
 * coroutine that starts at once and frees itself.
 */
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

// A lazily started coroutine that runs on the SFTP session thread and resumes whoever awaits it when it
// ends. Nothing here is thread-safe: every coroutine of a session lives on that session's thread.
template <typename T>
class [[nodiscard]] Task;

namespace task_detail {

struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept
    {
        // Returning the handle transfers control without nesting a resume call, so long chains of
        // awaits do not deepen the stack.
        if (auto next = done.promise().continuation)
            return next;
        return std::noop_coroutine();
    }
    void await_resume() noexcept { }
};

struct PromiseBase {
    std::coroutine_handle<> continuation;
    // The body waits until await_suspend has stored the continuation; otherwise it could end with
    // nobody to resume.
    std::suspend_always initial_suspend() noexcept { return {}; }
    // Suspending here keeps the frame, and the value in it, alive until the Task's destructor
    // frees it.
    FinalAwaiter final_suspend() noexcept { return {}; }
    // Bodies return failures as values; an exception here is a bug.
    void unhandled_exception() noexcept { std::terminate(); }
};

} // namespace task_detail

template <typename T>
class [[nodiscard]] Task {
public:
    struct promise_type : task_detail::PromiseBase {
        std::optional<T> value;
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        template <typename U>
        void return_value(U&& result)
        {
            value.emplace(std::forward<U>(result));
        }
    };

    // Emptying the source leaves one owner, so the frame is destroyed once.
    Task(Task&& other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    {
    }
    Task& operator=(Task&&) = delete;
    ~Task()
    {
        if (m_handle)
            m_handle.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> waiting) noexcept
    {
        m_handle.promise().continuation = waiting;
        return m_handle;
    }
    // The waiter resumes after co_return has filled the value, hence no check. The result is moved
    // out, so a Task is awaited once.
    T await_resume() { return std::move(*m_handle.promise().value); }

private:
    explicit Task(std::coroutine_handle<promise_type> handle)
        : m_handle(handle)
    {
    }
    std::coroutine_handle<promise_type> m_handle;
};

template <>
class [[nodiscard]] Task<void> {
public:
    struct promise_type : task_detail::PromiseBase {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        void return_void() { }
    };

    Task(Task&& other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    {
    }
    Task& operator=(Task&&) = delete;
    ~Task()
    {
        if (m_handle)
            m_handle.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> waiting) noexcept
    {
        m_handle.promise().continuation = waiting;
        return m_handle;
    }
    void await_resume() { }

private:
    explicit Task(std::coroutine_handle<promise_type> handle)
        : m_handle(handle)
    {
    }
    std::coroutine_handle<promise_type> m_handle;
};

// Starts a task that nobody awaits; its frame goes when it ends.
namespace task_detail {
struct Detached {
    struct promise_type {
        Detached get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Not suspending at the end frees the frame, since no object holds a handle to it.
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() { }
        void unhandled_exception() noexcept { std::terminate(); }
    };
};
// Taken by value, the task moves into this coroutine's frame and outlives the start_detached call
// that began it.
inline Detached run_detached(Task<void> task)
{
    co_await task;
}
} // namespace task_detail

inline void start_detached(Task<void> task)
{
    task_detail::run_detached(std::move(task));
}
