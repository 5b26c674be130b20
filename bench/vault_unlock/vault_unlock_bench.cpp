// Times an unlock with the master password (read the parameters, derive, open the wrapped key,
// install it) against the argon2 tool deriving with the same parameters, alternating runs, and prints
// the ratio of the medians.

#include "secure/byte_view.h"
#include "vault/kdf_params.h"
#include "vault/password_key.h"
#include "vault/sealed_blob.h"
#include "vault/vault_constants.h"
#include "vault/vault_lifecycle.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the tool runs
// with the same environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view password = "bench-master-passwort";
// Odd, so that the median is a measured value with as many runs below it as above.
constexpr int rounds = 7;

// The vault as setup writes it, but with a printable salt, because the tool takes the salt as an argument.
Result<KdfParams> prepare_vault(Store& store)
{
    KdfParams params = kdf_params_new();
    // Maps each byte to a letter from a to z: 200 % 26 is 18, which gives 's'. No zero byte can
    // come out, which would cut the argument short.
    for (auto& byte : params.salt)
        byte = static_cast<std::uint8_t>('a' + byte % 26);
    // Only after the salt has its final value: the same `params` are stored below, and unlock has
    // to derive the same key from them.
    auto const password_key = TRY(derive_password_key(password, params));
    auto const data_key = SecretKey::random();
    // Two layers: the password key seals the data key, and the data key seals a known text. The
    // additional data must be the same when these blobs are opened.
    auto const wrapped = TRY(seal_blob(password_key, data_key.bytes(), byte_view(wrapped_key_aad)));
    auto const verify = TRY(seal_blob(data_key, byte_view(verify_plaintext), byte_view(verify_aad)));
    std::string const json = kdf_params_to_json(params);
    TRY(store_meta_set(store, meta_kdf, byte_view(json)));
    TRY(store_meta_set(store, meta_wrapped_key, wrapped));
    TRY(store_meta_set(store, meta_verify, verify));
    return params;
}

double run_tool(KdfParams const& params)
{
    // These strings own the memory that argv points to, so they have to live until the spawn has
    // returned.
    std::string const salt(params.salt.begin(), params.salt.end());
    std::string const memory = std::to_string(params.m_cost);
    std::string const passes = std::to_string(params.t_cost);
    std::string const lanes = std::to_string(params.p_cost);
    char const* argv[] = { "argon2", salt.c_str(), "-id", "-t", passes.c_str(), "-k", memory.c_str(), "-p",
        lanes.c_str(), "-l", "32", "-r", nullptr };

    int input[2];
    if (pipe(input) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    // The child must not keep the write end, or it would hold its own input open and never see the
    // end of it.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    auto const started = Clock::now();
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, not -1, so any value but 0 is a failure.
    if (posix_spawnp(&pid, "argon2", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::fputs("the argon2 tool cannot be started (Debian package argon2)\n", stderr);
        std::exit(1);
    }
    close(input[0]);
    // Sent without a newline, which the tool would take as part of the password.
    if (write(input[1], password.data(), password.size()) != static_cast<ssize_t>(password.size()))
        std::exit(1);
    // Closing gives the tool its end of input. It has to come before waitpid, or each process
    // would wait for the other.
    close(input[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Covers starting the process and its exit as well as the derivation.
    auto const elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fputs("the argon2 tool failed\n", stderr);
        std::exit(1);
    }
    return elapsed;
}

double run_unlock(Store& store)
{
    // A new state for each run, so no run starts with the key that an earlier one installed.
    VaultState state;
    auto const started = Clock::now();
    auto const unlocked = vault_unlock_with_password(state, store, password);
    auto const elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    if (!unlocked) {
        std::fprintf(stderr, "unlock failed: %s\n", core_error_text(unlocked.error()).c_str());
        std::exit(1);
    }
    return elapsed;
}

// Takes a copy, so sorting leaves the caller's order alone. Seven values give index 3, the fourth
// smallest; an empty list is not allowed.
double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

} // namespace

int main()
{
    // In memory, so no disk access gets into the unlock times. An error from opening is passed on
    // in place of the migration's result, and one check covers both.
    auto db = Db::open(":memory:");
    auto opened = db ? store_migrate(std::move(*db)) : std::unexpected(db.error());
    if (!opened) {
        std::fprintf(stderr, "store: %s\n", core_error_text(opened.error()).c_str());
        return 1;
    }
    Store store = std::move(*opened);
    auto const params = prepare_vault(store);
    if (!params) {
        std::fprintf(stderr, "setup: %s\n", core_error_text(params.error()).c_str());
        return 1;
    }

    std::vector<double> unlock_times;
    std::vector<double> tool_times;
    for (int i = 0; i < rounds; ++i) {
        unlock_times.push_back(run_unlock(store));
        tool_times.push_back(run_tool(*params));
    }
    double const unlock = median(unlock_times);
    double const tool = median(tool_times);
    std::printf("Argon2id m=%u KiB t=%u p=%u, median of %d runs\n", params->m_cost, params->t_cost,
        params->p_cost, rounds);
    std::printf("vault unlock: %.1f ms\nargon2 tool:  %.1f ms\nratio: %.3f (limit 1.15)\n", unlock * 1000,
        tool * 1000, unlock / tool);
    // 440 ms against 400 ms is 1.10 and gives 0; 480 ms is 1.20 and gives 2. Status 1 is kept for
    // a setup or run that failed, so a caller can tell slow from broken.
    return unlock / tool <= 1.15 ? 0 : 2;
}
