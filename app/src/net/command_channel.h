#pragma once

#include "net/session_cut.h"
#include "net/wake_fd.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

// The shared state of one session's unbounded command channel: Message is a variant holding Close,
// which both asks the session to end and is what the receiver reads once the channel has ended. The
// wake-up is readable exactly while messages wait or the channel has ended, because both change under
// the one mutex.
template <typename Message, typename Close>
class CommandChannel {
public:
    CommandChannel() = default;
    CommandChannel(CommandChannel const&) = delete;
    CommandChannel& operator=(CommandChannel const&) = delete;

    void push(Message message)
    {
        std::scoped_lock lock(m_mutex);
        if (m_receiver_gone || m_ended)
            return;
        if (std::holds_alternative<Close>(message)) {
            m_close_queued = true;
            m_cut.cut();
        }
        m_items.push_back(std::move(message));
        signal();
    }

    void end_senders()
    {
        std::scoped_lock lock(m_mutex);
        m_ended = true;
        m_cut.cut();
        signal();
    }

    void drop_receiver()
    {
        std::scoped_lock lock(m_mutex);
        m_receiver_gone = true;
        m_items.clear();
    }

    std::optional<Message> try_next()
    {
        std::scoped_lock lock(m_mutex);
        return take();
    }

    Message next()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_items.empty() || m_ended; });
        return *take();
    }

    bool closing() const
    {
        std::scoped_lock lock(m_mutex);
        return m_close_queued || m_ended;
    }

    int wake_fd() const { return m_wake.fd(); }
    SessionCut& cut() { return m_cut; }

private:
    std::optional<Message> take()
    {
        if (m_items.empty()) {
            if (m_ended)
                return Close {};
            return std::nullopt;
        }
        auto message = std::move(m_items.front());
        m_items.pop_front();
        if (m_items.empty() && !m_ended)
            m_wake.drain();
        return message;
    }

    void signal()
    {
        m_wake.signal();
        m_ready.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Message> m_items;
    bool m_ended = false;
    bool m_close_queued = false;
    bool m_receiver_gone = false;
    WakeFd m_wake;
    SessionCut m_cut;
};

// The sending side, held by the registry entry. Releasing it ends the channel, which the session
// reads as Close. Any thread: a send never waits, and is dropped once the receiver is gone.
template <typename Message, typename Close>
class CommandSender {
public:
    using Channel = CommandChannel<Message, Close>;

    explicit CommandSender(std::shared_ptr<Channel> channel)
        : m_channel(std::move(channel))
    {
    }
    CommandSender(CommandSender const&) = delete;
    CommandSender& operator=(CommandSender const&) = delete;
    ~CommandSender() { m_channel->end_senders(); }

    void send(Message message) const { m_channel->push(std::move(message)); }
    bool feeds(Channel const& channel) const { return m_channel.get() == &channel; }

private:
    std::shared_ptr<Channel> m_channel;
};

// The receiving side, owned by the session. Its thread only.
template <typename Message, typename Close>
class CommandReceiver {
public:
    using Channel = CommandChannel<Message, Close>;

    explicit CommandReceiver(std::shared_ptr<Channel> channel)
        : m_channel(std::move(channel))
    {
    }
    CommandReceiver(CommandReceiver&&) noexcept = default;
    CommandReceiver& operator=(CommandReceiver&&) noexcept = default;
    ~CommandReceiver()
    {
        if (m_channel)
            m_channel->drop_receiver();
    }

    // The next message without waiting; Close once the channel has ended and is empty.
    std::optional<Message> try_next() { return m_channel->try_next(); }
    // Waits for the next message; Close once the channel has ended.
    Message next() { return m_channel->next(); }
    // Readable while a message waits or the channel has ended (for poll).
    int wake_fd() const { return m_channel->wake_fd(); }
    // True once a Close was queued or the channel ended, without taking anything.
    bool closing() const { return m_channel->closing(); }
    // Cut by the same Close or end of the channel, so that a close also ends a blocked connect,
    // handshake or send of the session.
    SessionCut& cut() const { return m_channel->cut(); }

    Channel const& channel() const { return *m_channel; }

private:
    std::shared_ptr<Channel> m_channel;
};
