#pragma once

#include "commands/command_table.h"
#include "commands/host.h"
#include "error/result.h"
#include "state/app_state.h"
#include "state/registries.h"
#include "vault/key_protector.h"

#include <asio/thread_pool.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <glib.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

// What the backup commands take from outside the program. vantorel-ipc replaces them so that tests
// can fix the clock of the file names, make the opening of a restored file fail and stop the program
// at a named step of a restore.
struct BackupSeams {
    std::function<std::chrono::system_clock::time_point()> now
        = [] { return std::chrono::system_clock::now(); };
    std::function<Result<Store>(std::filesystem::path const&)> open_restored = store_open;
    std::function<void(std::string_view)> reached = [](std::string_view) {};
};

// The application handle: the host, the managed registries and state, the command table and the pool
// of the asynchronous commands. Built once on the UI thread; shared with every thread after that.
class App {
public:
    // Makes data_dir private (see prepare_private_folder), opens (and migrates) the store in it, then
    // creates the registries and the state, in that order, and runs the command table's starts. ui_context is
    // the UI thread's main context (nullptr: the global default one). protector keeps the remembered key.
    static Result<std::unique_ptr<App>> create(Host& host, KeyProtector& protector,
        std::filesystem::path const& data_dir, CommandTable commands, GMainContext* ui_context);

    App(App const&) = delete;
    App& operator=(App const&) = delete;
    ~App();

    Host& host() { return m_host; }
    KeyProtector& protector() { return m_protector; }
    CommandTable const& commands() const { return m_commands; }
    GMainContext* ui_context() const { return m_ui_context; }

    Terms& terms() { return m_terms; }
    SftpSessions& sftp_sessions() { return m_sftp_sessions; }
    VncSessions& vnc_sessions() { return m_vnc_sessions; }
    WebSessions& web_sessions() { return m_web_sessions; }
    HostKeyPrompts& host_key_prompts() { return m_host_key_prompts; }
    AppState& state() { return m_state; }
    BackupSeams& backup_seams() { return m_backup_seams; }
    // The session threads of every kind (start_session_thread).
    ThreadTally& session_threads() { return m_session_threads; }
    // What the start tells the user once: how a restore that a crash cut off was settled. UI thread.
    std::optional<std::string> take_restore_notice() { return std::exchange(m_restore_notice, std::nullopt); }

    // Ends every session without waiting: the command table's session ends run (SFTP closes its sessions,
    // opens and transfers and refuses host-key questions), terminal and VNC channels end (which cuts what
    // their threads wait in). Any thread; the end of the program calls it, and the harness at the end of
    // its input.
    void end_sessions();

    // The pool of asynchronous commands and session tasks, created on first use.
    asio::thread_pool& pool();

private:
    App(Host& host, KeyProtector& protector, CommandTable commands, GMainContext* ui_context,
        std::filesystem::path const& data_dir, Store store);

    Host& m_host;
    KeyProtector& m_protector;
    CommandTable m_commands;
    GMainContext* m_ui_context;
    // Declared (and so created) in the order the session subsystems expect them.
    Terms m_terms;
    SftpSessions m_sftp_sessions;
    VncSessions m_vnc_sessions;
    WebSessions m_web_sessions;
    HostKeyPrompts m_host_key_prompts;
    AppState m_state;
    BackupSeams m_backup_seams;
    ThreadTally m_session_threads;
    std::once_flag m_pool_once;
    std::unique_ptr<asio::thread_pool> m_pool;
    std::optional<std::string> m_restore_notice;
};

// VANTOREL_DATA_DIR as it stands whenever it is set (an empty value is the working directory), else
// the user's data folder plus "com.vantorel.app".
std::filesystem::path data_directory();
