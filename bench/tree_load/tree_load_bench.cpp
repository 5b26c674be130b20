// Fills an inventory database or times store_load_tree on it.
//   tree_load_bench fill DB    200 projects, 2,000 folders, 20,000 connections, 1,000 credentials
//   tree_load_bench load DB N  loads the tree N times and prints the fastest run in milliseconds
//   tree_load_bench reply DB N the same with the reply's JSON written after each load

#include "error/result.h"
#include "inventory/inventory.h"
#include "records/record_writers.h"
#include "store/store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Each project saves 1 tenant, 5 credentials, 10 folders and 100 connections, which makes 116
// records, or 23,200 over 200 projects.
constexpr int projects = 200;
constexpr int folders_per_project = 10;
constexpr int connections_per_project = 100;
constexpr int credentials_per_project = 5;

// Saves in the order of the references: tenant, credentials, folders, connections, since later
// records carry the ids returned for earlier ones. The first failed save ends the project.
Result<void> fill_project(Store& store, int index)
{
    auto const tenant = TRY(
        store_save_tenant(store, Tenant { .name = fmt::format("Kunde {}", index), .color = "#7c93ff" }));
    std::vector<std::string> credential_ids;
    for (int c = 0; c < credentials_per_project; ++c) {
        // Filler bytes, all equal to `c`, in place of a sealed secret; nothing in this program
        // opens them.
        std::vector<std::uint8_t> sealed(72, static_cast<std::uint8_t>(c));
        auto const credential = TRY(store_save_credential(store,
            Credential { .tenant_id = tenant.id, .name = fmt::format("Zugang {}", c), .username = "admin" },
            SetSecret { std::move(sealed) }));
        credential_ids.push_back(credential.id);
    }
    std::vector<std::string> folder_ids;
    for (int f = 0; f < folders_per_project; ++f) {
        // Half the folders are top level, the other half sit one level below them.
        std::optional<std::string> parent;
        // Folders 5 to 9 take folders 0 to 4 as parents. A parent must already be saved, so this
        // half has to come second.
        if (f >= folders_per_project / 2)
            parent = folder_ids[static_cast<std::size_t>(f - folders_per_project / 2)];
        auto const folder = TRY(store_save_folder(store,
            Folder { .tenant_id = tenant.id,
                .parent_id = parent,
                .name = fmt::format("Standort {}", f),
                .credential_id = f == 0 ? std::optional(credential_ids[0]) : std::nullopt }));
        folder_ids.push_back(folder.id);
    }
    for (int n = 0; n < connections_per_project; ++n) {
        SettingsMap settings;
        if (n % 2 == 0)
            settings["keepaliveSecs"] = 30;
        if (n % 5 == 0)
            settings["jumpHostId"] = folder_ids[0];
        // The different moduli mix the optional fields, so the loader meets set and empty ones in
        // many combinations. Each of the ten folders gets ten connections, and `n % 7` needs
        // Protocol to have the values 0 to 6.
        TRY(store_save_connection(store,
            Connection { .tenant_id = tenant.id,
                .folder_id = folder_ids[static_cast<std::size_t>(n % folders_per_project)],
                .name = fmt::format("Gerät {}-{}", index, n),
                .protocol = static_cast<Protocol>(n % 7),
                .host = fmt::format("10.{}.{}.{}", index % 256, n / 256, n % 256),
                .port = std::nullopt,
                .credential_id = n % 3 == 0 ? std::optional(credential_ids[1]) : std::nullopt,
                .settings = std::move(settings),
                .notes = n % 4 == 0 ? "Wartungsfenster Sonntag" : "",
                .favorite = n % 10 == 0,
                .sort = n }));
    }
    return {};
}

Result<void> fill(std::string const& path)
{
    auto store = TRY(store_open(path));
    // One transaction around all projects spares a commit for each record. When fill_project
    // fails, TRY returns before the COMMIT, so nothing has been committed.
    TRY(store.db().execute("BEGIN"));
    for (int p = 0; p < projects; ++p)
        TRY(fill_project(store, p));
    return store.db().execute("COMMIT");
}

enum class WithReply { No, Yes };

Result<double> fastest_load(std::string const& path, int runs, WithReply with_reply)
{
    // Opened once and outside the timed part, so later runs can profit from warm caches; the
    // fastest run is the one reported.
    auto store = TRY(store_open(path));
    // Stays the result when `runs` is below 1, as the loop then never executes.
    double best = 1e300;
    std::size_t records = 0;
    std::size_t bytes = 0;
    for (int i = 0; i < runs; ++i) {
        auto const start = std::chrono::steady_clock::now();
        auto const tree = TRY(store_load_tree(store));
        if (with_reply == WithReply::Yes) {
            // A new string in each run, so the time includes growing its buffer. It is also freed
            // before the clock is read, while `tree` lives to the end of the loop body and its
            // release is not timed.
            std::string reply;
            TRY(serialize_tree(reply, tree));
            bytes = reply.size();
        }
        auto const elapsed
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        best = std::min(best, elapsed.count());
        records
            = tree.tenants.size() + tree.folders.size() + tree.connections.size() + tree.credentials.size();
    }
    // The counts go to standard error, so standard output carries nothing but the milliseconds and
    // a script can read them directly. They also show that the tree was not empty.
    if (with_reply == WithReply::Yes)
        std::fprintf(stderr, "loaded %zu records, %zu bytes of JSON\n", records, bytes);
    else
        std::fprintf(stderr, "loaded %zu records\n", records);
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    // Views into argv, which lasts as long as the process. Exit status 1 means a store error, 2 a
    // wrong call.
    std::vector<std::string_view> const args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "fill") {
        auto const result = fill(std::string(args[1]));
        if (!result) {
            std::fprintf(stderr, "%s\n", core_error_text(result.error()).c_str());
            return 1;
        }
        return 0;
    }
    if (args.size() == 3 && (args[0] == "load" || args[0] == "reply")) {
        auto const with_reply = args[0] == "reply" ? WithReply::Yes : WithReply::No;
        // Copied into a std::string because atoi needs a terminated string, which a string_view
        // does not promise. Text that is no number gives 0 runs.
        auto const result
            = fastest_load(std::string(args[1]), std::atoi(std::string(args[2]).c_str()), with_reply);
        if (!result) {
            std::fprintf(stderr, "%s\n", core_error_text(result.error()).c_str());
            return 1;
        }
        std::printf("%.3f\n", *result);
        return 0;
    }
    std::fprintf(stderr, "usage: tree_load_bench fill DB | load DB RUNS | reply DB RUNS\n");
    return 2;
}
