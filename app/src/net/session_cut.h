#pragma once

#include "handle/unique_fd.h"
#include "net/wake_fd.h"

#include <memory>
#include <mutex>
#include <vector>

// Lets a close from any thread end a session thread that is blocked in a library call on its socket
// (a connect, a handshake, a send to a peer that never reads): once cut, every socket held here is
// shut down, which makes the blocked call return, and the descriptor polls readable.
class SessionCut {
public:
    SessionCut();
    SessionCut(SessionCut const&) = delete;
    SessionCut& operator=(SessionCut const&) = delete;

    // A socket shut down by a cut while the hold lasts. The hold keeps a duplicate of the descriptor,
    // so a library that closes its own one meanwhile never lets the cut reach a reused number.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(Hold const&) = delete;
        Hold& operator=(Hold const&) = delete;
        ~Hold();

    private:
        friend class SessionCut;
        Hold(SessionCut* cut, UniqueFd fd);
        void release();
        SessionCut* m_cut = nullptr;
        UniqueFd m_fd;
    };

    // Any thread; repeated cuts do nothing more.
    void cut();
    bool is_cut() const;
    // Readable once cut, for polls; never read.
    int fd() const { return m_wake.fd(); }
    // Holds the socket until the hold ends; shuts it down at once when already cut. The hold must not
    // outlive this object.
    [[nodiscard]] Hold hold(int socket_fd);

private:
    mutable std::mutex m_mutex;
    bool m_cut = false;
    // The holds' duplicates, owned by the holds.
    std::vector<int> m_held;
    WakeFd m_wake;
};

using SharedSessionCut = std::shared_ptr<SessionCut>;
