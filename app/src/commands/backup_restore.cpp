#include "commands/backup_restore.h"

#include "backup/backup.h"
#include "commands/backup_places.h"
#include "state/app.h"
#include "vault/remembered_key.h"
#include "vault/vault_constants.h"
#include "vault/vault_lifecycle.h"

#include <fmt/format.h>
#include <unistd.h>

namespace {

// The system's description of a failed rename, in the restore's own text.
CommandError restore_failed(CoreError const& io_error)
{
    return CommandError::message(fmt::format("Wiederherstellen fehlgeschlagen: {}", io_error.detail()));
}

Result<bool> holds_vault(AppState& state)
{
    auto access = state.lock_store();
    auto const wrapped = TRY(store_meta_get(access.store, meta_wrapped_key));
    return wrapped.has_value();
}

// UI thread, under the store mutex from the safety copy to the reply: the file is replaced while no
// other command or session task can reach the store.
class Replacement {
public:
    Replacement(App& app, AppState::StoreAccess& access, RestoreJournal& journal)
        : m_app(app)
        , m_access(access)
        , m_journal(journal)
        , m_data_dir(app.state().data_dir())
    {
    }

    // The previous data beside the live file, never over an earlier copy. Its name is in the journal
    // before the copy takes it, so that a start after a crash tells where it lies, or removes it.
    Result<std::filesystem::path> make_safety_copy(std::string const& stamp)
    {
        auto made = TRY(store_backup_fresh(
            m_access.store, [&](unsigned attempt) { return m_data_dir / safety_copy_name(stamp, attempt); },
            m_app.backup_seams().reached,
            [&](std::filesystem::path const& temporary, std::filesystem::path const& candidate) {
                return m_journal.name_safety_copy(temporary, candidate);
            }));
        m_app.backup_seams().reached("safety-placed");
        return made;
    }

    std::expected<void, CommandError> install(PrivateFile& restored)
    {
        auto const& reached = m_app.backup_seams().reached;
        auto interim = TRY(store_open_memory());
        Store live = std::exchange(m_access.store, std::move(interim));
        // Every statement is finalised and the close answered before the file is touched; a refused
        // close keeps the live store in place.
        if (auto closed = live.close(); !closed) {
            m_access.store = std::move(live);
            return std::unexpected(closed.error());
        }
        reached("closed");

        if (auto swapped = m_journal.swap_in(reached); !swapped) {
            TRY(reopen_live());
            return std::unexpected(restore_failed(swapped.error()));
        }
        restored.keep();

        auto reopened = m_app.backup_seams().open_restored(m_journal.live());
        if (!reopened) {
            TRY(m_journal.put_back(reached));
            TRY(reopen_live());
            return std::unexpected(reopened.error());
        }
        m_access.store = std::move(*reopened);
        reached("opened");
        return {};
    }

private:
    // The previous file is back at its name: the program goes on with it, never on the interim store.
    Result<void> reopen_live()
    {
        m_access.store = TRY(store_open(m_journal.live()));
        return {};
    }

    App& m_app;
    AppState::StoreAccess& m_access;
    RestoreJournal& m_journal;
    std::filesystem::path m_data_dir;
};

} // namespace

CommandResult backup_restore(App& app, std::string path)
{
    auto& state = app.state();
    auto const& reached = app.backup_seams().reached;
    bool const had_vault = TRY(holds_vault(state));
    // A database without a vault can be replaced without an unlock.
    if (had_vault)
        TRY(state.require_unlocked());

    // Written before any file of the restore exists, so that a start after a crash settles it.
    auto journal = TRY(RestoreJournal::begin(state.data_dir()));
    // One private copy: the file inspected is the file installed, and a copy cut short never becomes
    // the live database.
    auto restored = TRY(PrivateFile::copy_of(path, journal.incoming()));
    reached("copied");
    {
        auto const folder = TRY(InspectionFolder::create());
        TRY(inspect_backup(restored.path(), folder.copy_path()));
    }

    auto const stamp = backup_timestamp(app.backup_seams().now());
    auto access = state.lock_store();
    Replacement replacement(app, access, journal);
    std::string safety_copy;
    if (had_vault)
        safety_copy = TRY(replacement.make_safety_copy(stamp)).string();
    if (auto installed = replacement.install(restored); !installed) {
        // The previous data stayed: its copy is not needed. A restore left half done keeps it for the
        // next start.
        if (!safety_copy.empty() && !journal.swapped_in())
            ::unlink(safety_copy.c_str());
        return std::unexpected(std::move(installed).error());
    }

    {
        auto vault = state.lock_vault_state();
        vault_forget_key(vault.vault);
    }
    remembered_key_delete(remembered_key_path(state.data_dir()));
    reached("forgotten");
    // Only now is the previous file no longer needed.
    journal.finish();
    return json_reply(safety_copy);
}
