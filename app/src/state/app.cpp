#include "state/app.h"

#include "backup/backup.h"
#include "state/data_folder.h"
#include "store/store.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

// How long the end of the program waits for session threads whose sessions it ended.
constexpr auto session_end_grace = 1500ms;

} // namespace

Result<std::unique_ptr<App>> App::create(Host& host, KeyProtector& protector,
    std::filesystem::path const& data_dir, CommandTable commands, GMainContext* ui_context)
{
    TRY(prepare_private_folder(data_dir));
    // A restore that a crash cut off leaves the previous or the restored data, never none.
    auto const settled = TRY(settle_cut_off_restore(data_dir));
    // Copies a backup or a restore's safety copy left half written when it was cut off.
    remove_stale_backup_copies(data_dir);
    auto store = TRY(store_open(data_dir / "vantorel.db"));
    std::unique_ptr<App> app(
        new App(host, protector, std::move(commands), ui_context, data_dir, std::move(store)));
    app->m_restore_notice = restore_settlement_text(settled);
    app->commands().start(*app);
    return app;
}

App::App(Host& host, KeyProtector& protector, CommandTable commands, GMainContext* ui_context,
    std::filesystem::path const& data_dir, Store store)
    : m_host(host)
    , m_protector(protector)
    , m_commands(std::move(commands))
    , m_ui_context(ui_context)
    , m_state(data_dir, std::move(store))
{
}

App::~App()
{
    // Every session thread uses this handle, so each is ended and waited for first; a command still on
    // the pool may start one more, which the second round ends. One deadline covers all the waits.
    auto const deadline = std::chrono::steady_clock::now() + session_end_grace;
    end_sessions();
    if (m_pool)
        m_pool->join();
    end_sessions();
    std::unique_lock lock(m_session_threads.mutex);
    if (m_session_threads.ended.wait_until(lock, deadline, [&] { return m_session_threads.running == 0; }))
        return;
    // A session that a close cannot reach (a page that holds its channel lets the session's send wait,
    // a server that never answers) would use this handle once it is gone: the process ends here, with
    // what it wrote.
    std::fprintf(stderr, "vantorel: %zu session threads did not end; the program ends without them\n",
        m_session_threads.running);
    std::fflush(nullptr);
    std::_Exit(0);
}

void App::end_sessions()
{
    m_commands.end_sessions(*this);
}

asio::thread_pool& App::pool()
{
    std::call_once(m_pool_once, [this] {
        auto const threads = std::max(4u, std::thread::hardware_concurrency());
        m_pool = std::make_unique<asio::thread_pool>(threads);
    });
    return *m_pool;
}

std::filesystem::path data_directory()
{
    if (char const* value = std::getenv("VANTOREL_DATA_DIR"))
        return std::filesystem::path(value);
    return std::filesystem::path(g_get_user_data_dir()) / "com.vantorel.app";
}
