/*
 * Drives commands for local files, backups, imports and key files into refusals and checks the
 * exact German reply, then that the test files are untouched and the harness still answers. A row
 * holds functions and not values, since it is built before its folders exist; the test applies
 * them to the layout that SetUp has just made. Small builders turn path pickers into requests and
 * expected texts, and the commands that read one file share a common set of rows. SetUp redirects
 * the environment before starting the harness, and TearDown puts it back.
 */
#include "ipc_support.h"

#include "fixtures/refused_folder.h"
#include "fixtures/row_label.h"
#include "fixtures/royal_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using row_label::PrintTo;

// A file that cannot be opened reads as an empty text, so a file that vanished fails the
// comparison with its old content.
std::string read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// What a row's command is driven with, laid out fresh for each row.
struct Layout {
    fs::path work;
    fs::path file; // "alt"
    fs::path folder; // holds "inside"
    // Never created, so a command given this path finds nothing there.
    fs::path missing;
    fs::path locked; // holds "kept"; refuses changes of its entries while a row locks it
    fs::path backup; // a backup of the harness's own data
    fs::path document; // a Royal TS document
    fs::path key; // a key file
    fs::path unreadable; // a file the harness may not read
};

// A path that names `target` up to a NUL: cut short there, it would act on `target`.
std::string with_nul(fs::path const& target)
{
    // The length is given because a plain literal would end at its first NUL: one NUL and four
    // characters make 5 bytes.
    return target.string() + std::string("\0.alt", 5);
}

// A path longer than PATH_MAX less its NUL, which no file system here takes.
std::string too_long(fs::path const& folder)
{
    auto path = folder.string() + "/";
    // Adds 201 bytes a round until the path passes 4095. With 30 bytes at the start, 20 rounds
    // give 4050, which is still allowed, and the 21st gives 4251. Each name has 200 bytes, below
    // the limit for a single name, so only the total length is at fault.
    while (path.size() <= 4095)
        path += std::string(200, 'l') + "/";
    return path;
}

// A name longer than NAME_MAX (255 bytes).
fs::path long_name(fs::path const& folder)
{
    // The whole path stays far below the path limit, so it passes the length check on paths and is
    // refused by the system for the name alone, with error 36.
    return folder / std::string(300, 'n');
}

using Call = std::function<std::pair<std::string, Json>(Layout const&)>;
using Text = std::function<std::string(Layout const&)>;

// One refused command. `call` makes its name and arguments and `text` the expected reply, both
// from the same layout, so a path in the reply can be compared in full.
struct LocalCase {
    std::string label;
    Call call;
    Text text;
    // Makes `locked` refuse changes while the command runs, and only then.
    bool lock = false;
    // The row reads `unreadable`.
    bool unreadable = false;
};

// Builds a call with a single path argument, such as {"path": "…/datei.txt"}. The lambda copies
// the picker, because it runs long after this function has returned.
Call one(char const* cmd, char const* key, std::function<std::string(Layout const&)> path)
{
    return [=](Layout const& l) { return std::pair { std::string(cmd), Json { { key, path(l) } } }; };
}

Call rename(std::function<std::string(Layout const&)> from, std::function<std::string(Layout const&)> to)
{
    return [=](Layout const& l) {
        return std::pair { std::string("local_rename"), Json { { "from", from(l) }, { "to", to(l) } } };
    };
}

Call paths(char const* cmd, std::function<std::string(Layout const&)> path)
{
    // The inner braces make a list of one path, since these commands take several at once.
    return [=](Layout const& l) { return std::pair { std::string(cmd), Json { { "paths", { path(l) } } } }; };
}

// For replies that name no path, whatever the layout.
Text fixed(std::string text)
{
    return [=](Layout const&) { return text; };
}

// For replies that quote the path between fixed parts: an empty prefix, the path of `file` and ":
// Kein Ordner (os error 20)" give "…/datei.txt: Kein Ordner (os error 20)".
Text framed(std::string prefix, std::function<std::string(Layout const&)> path, std::string suffix = {})
{
    return [=](Layout const& l) { return prefix + path(l) + suffix; };
}

std::string const nul_text = "Der Pfad enthält ein Nullzeichen und wird nicht verwendet.";
// 4,095 bytes is PATH_MAX less the closing NUL, the same limit that too_long goes past.
std::string const long_text = "Der Pfad ist länger als 4.095 Bytes und wird nicht verwendet.";
std::string const trash_prefix = "Konnte nicht in den Papierkorb verschieben: ";

// The harness's own home, data and temporary folders below one fresh folder, so that trash, backups and
// imports stay inside it; a vault, a backup of it, a document to import and a key file to read.
class LocalFailures : public testing::TestWithParam<LocalCase> {
protected:
    void SetUp() override
    {
        for (auto const* name : { "HOME", "XDG_DATA_HOME", "TMPDIR" }) {
            char const* value = std::getenv(name);
            // Copied, since a later setenv may invalidate the pointer from getenv. An unset
            // variable is kept apart from an empty one, so that TearDown can unset it again.
            saved_env.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        for (auto const* name : { "home", "data", "tmp", "work" })
            fs::create_directory(dir.path() / name);
        // Set before the harness starts, because a process takes over its environment at that
        // moment.
        setenv("HOME", (dir.path() / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        setenv("TMPDIR", (dir.path() / "tmp").c_str(), 1);
        ipc.emplace(store.path());
        set_up_vault(*ipc);
        // The one tenant that the tree must still show after the refused command.
        tenant
            = ipc->call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "Bleibt" } } } })["id"];

        auto const work = dir.path() / "work";
        // Filled by position. The two empty places are `backup` and `unreadable`, which are known
        // only further down.
        layout = Layout { work, work / "datei.txt", work / "ordner", work / "fehlt", work / "gesperrt", {},
            work / "import.rtsx", work / "id_test", {} };
        // The stream is a temporary, so the file is written and closed by the end of the
        // statement.
        std::ofstream(layout.file) << "alt";
        fs::create_directories(layout.folder);
        std::ofstream(layout.folder / "inside") << "innen";
        fs::create_directories(layout.locked);
        std::ofstream(layout.locked / "kept") << "bleibt";
        royal_fixture::write_bytes(layout.document, royal_fixture::bytes_of(royal_fixture::document));
        std::ofstream(layout.key) << "schlüssel\n";
        // Made by the harness itself, so the backup rows have a genuine file to start from. The
        // reply is the path of the backup; anything but a string ends SetUp, and the test body
        // does not run.
        auto const backup = ipc->call("backup_create", Json { { "dir", (work / "sicherungen").string() } });
        ASSERT_TRUE(backup.is_string()) << backup.dump();
        layout.backup = backup.get<std::string>();
        layout.unreadable = unreadable_file(work);
    }

    // The environment as it was: later tests of this process make their folders by it.
    void TearDown() override
    {
        for (auto const& [name, value] : saved_env) {
            // A variable that was unset before is removed, not left behind as an empty one.
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }

    // A file whose reading the system refuses: one without read rights, or as root, for whom rights
    // refuse nothing, a write-only attribute of the kernel's, which refuses reading to root too. None
    // when there is no such attribute here.
    static fs::path unreadable_file(fs::path const& work)
    {
        if (geteuid() != 0) {
            auto const file = work / "geheim";
            std::ofstream(file) << "x";
            // Takes away all rights after the content is written; the owner is refused as well
            // unless it is root.
            chmod(file.c_str(), 0);
            return file;
        }
        for (auto const* attribute : { "/sys/bus/pci/rescan", "/sys/bus/platform/drivers_probe" }) {
            // Tries the opening itself, as mode bits say little about what root may do. An
            // attribute that opens is readable and of no use here, so the next one is tried.
            int const fd = open(attribute, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                close(fd);
                continue;
            }
            // Only a refusal counts. An attribute that does not exist gives another error and
            // would lead to a different reply than the expected "Zugriff verweigert".
            if (errno == EACCES)
                return attribute;
        }
        // The empty path makes the rows that need such a file skip.
        return {};
    }

    std::vector<std::pair<char const*, std::optional<std::string>>> saved_env;
    // `dir` holds the redirected folders and the files the rows work on, `store` is the folder the
    // harness is started on. Both are declared before `ipc`, so the harness object is destroyed
    // before them.
    TempDir dir;
    TempDir store;
    // Optional, because the harness must not start before SetUp has changed the environment.
    std::optional<IpcProcess> ipc;
    std::string tenant;
    Layout layout;
};

// Every row's command fails with its German text, changes nothing of what it was refused, and the
// harness and its vault answer the next command.
TEST_P(LocalFailures, RepliesInGermanAndTheHarnessLivesOn)
{
    auto const& row = GetParam();
    auto const [cmd, args] = row.call(layout);
    if (row.unreadable && layout.unreadable.empty())
        GTEST_SKIP() << "running as root, and no file here refuses reading to root";
    // Declared outside the block, so that the reply survives it while the lock ends with it. The
    // checks below then read `kept` and list folders with the usual rights.
    Json reply;
    {
        std::optional<RefusedFolder> locked;
        if (row.lock)
            locked.emplace(layout.locked);
        reply = ipc->call(cmd, args);
    }
    // The arguments are cut to 300 characters in the message, because the rows with overlong paths
    // would print more than 4,000.
    EXPECT_EQ(reply, row.text(layout)) << cmd << " " << args.dump().substr(0, 300);

    // Shows that nothing was overwritten, moved or deleted, also where a row named these files as
    // source or target.
    EXPECT_EQ(read_file(layout.file), "alt");
    EXPECT_EQ(read_file(layout.folder / "inside"), "innen");
    EXPECT_EQ(read_file(layout.locked / "kept"), "bleibt");
    // The name that would result if the NUL were dropped from the path with_nul makes of `file`.
    EXPECT_FALSE(fs::exists(layout.work / "datei.txt.alt"));
    // An object here means that the harness still runs and its vault can still be read.
    auto const tree = ipc->call("tree_load");
    ASSERT_TRUE(tree.is_object()) << tree.dump();
    EXPECT_EQ(tree["tenants"].size(), 1u) << tree.dump();
    EXPECT_EQ(ipc->call("local_list", Json { { "path", layout.folder.string() } }).size(), 1u);
}

// Pickers that take one path out of a layout. The rows store them and they run only once SetUp has
// filled the layout.
auto const file = [](Layout const& l) { return l.file.string(); };
auto const folder = [](Layout const& l) { return l.folder.string(); };
auto const missing = [](Layout const& l) { return l.missing.string(); };
auto const backup = [](Layout const& l) { return l.backup.string(); };
auto const document = [](Layout const& l) { return l.document.string(); };
auto const key = [](Layout const& l) { return l.key.string(); };
auto const unreadable = [](Layout const& l) { return l.unreadable.string(); };

// The rows a command that reads one file is driven through.
std::vector<LocalCase> reading_rows(
    char const* cmd, std::function<std::string(Layout const&)> existing, char const* folder_text_suffix)
{
    // Puts the command in front, as in "ssh_key_read_nul", so that the same fault under several
    // commands gives different test names.
    auto label = [&](char const* fault) { return std::string(cmd) + "_" + fault; };
    // The folder text is passed in, while the other texts are the same for each command. The NUL
    // row starts from a file the command could really read: if the path were cut short, the
    // command would go ahead with that file and the expected refusal would not come.
    return {
        LocalCase { label("missing"), one(cmd, "path", missing), framed("Nicht gefunden: ", missing) },
        LocalCase { label("a_folder"), one(cmd, "path", folder), framed("", folder, folder_text_suffix) },
        LocalCase { label("unreadable"), one(cmd, "path", unreadable),
            framed("Zugriff verweigert: ", unreadable), false, true },
        LocalCase { label("nul"), one(cmd, "path", [=](Layout const& l) { return with_nul(existing(l)); }),
            fixed(nul_text) },
        LocalCase { label("too_long"), one(cmd, "path", [](Layout const& l) { return too_long(l.work); }),
            fixed(long_text) },
    };
}

// Joins the rows written out one by one with the shared rows of the reading commands.
std::vector<LocalCase> all_rows()
{
    // A failed rename quotes the source even when the target is at fault: moving `file` into the
    // locked folder replies "Zugriff verweigert: " and the path of `file`. A refused delete puts
    // the path before the reason instead. The NUL row of local_rename aims at "inside"; cut short
    // there, the rename would replace its content "innen" with "alt", which the test would notice.
    std::vector<LocalCase> rows {
        { "local_list_missing", one("local_list", "path", missing), framed("Nicht gefunden: ", missing) },
        { "local_list_a_file", one("local_list", "path", file),
            framed("", file, ": Kein Ordner (os error 20)") },
        { "local_list_nul", one("local_list", "path", [](Layout const& l) { return with_nul(l.folder); }),
            fixed(nul_text) },
        { "local_list_too_long", one("local_list", "path", [](Layout const& l) { return too_long(l.work); }),
            fixed(long_text) },
        { "local_stat_nul", paths("local_stat", [](Layout const& l) { return with_nul(l.file); }),
            fixed(nul_text) },
        { "local_stat_too_long", paths("local_stat", [](Layout const& l) { return too_long(l.work); }),
            fixed(long_text) },
        { "local_mkdir_in_a_missing_folder",
            one("local_mkdir", "path", [](Layout const& l) { return (l.missing / "neu").string(); }),
            framed("Nicht gefunden: ", [](Layout const& l) { return (l.missing / "neu").string(); }) },
        { "local_mkdir_in_a_refusing_folder",
            one("local_mkdir", "path", [](Layout const& l) { return (l.locked / "neu").string(); }),
            framed("Zugriff verweigert: ", [](Layout const& l) { return (l.locked / "neu").string(); }),
            true },
        { "local_mkdir_where_a_file_is", one("local_mkdir", "path", file),
            framed("", file, ": Die Datei existiert bereits (os error 17)") },
        { "local_mkdir_name_too_long",
            one("local_mkdir", "path", [](Layout const& l) { return long_name(l.work).string(); }),
            framed(
                "", [](Layout const& l) { return long_name(l.work).string(); },
                ": Der Dateiname ist zu lang (os error 36)") },
        { "local_mkdir_nul",
            one("local_mkdir", "path", [](Layout const& l) { return with_nul(l.work / "neu"); }),
            fixed(nul_text) },
        { "local_mkdir_too_long",
            one("local_mkdir", "path", [](Layout const& l) { return too_long(l.work); }), fixed(long_text) },
        { "local_rename_source_gone",
            rename(missing, [](Layout const& l) { return (l.work / "neu").string(); }),
            framed("Nicht gefunden: ", missing) },
        { "local_rename_into_a_refusing_folder",
            rename(file, [](Layout const& l) { return (l.locked / "neu").string(); }),
            framed("Zugriff verweigert: ", file), true },
        { "local_rename_a_file_onto_a_folder", rename(file, folder),
            framed("", file, ": Ist ein Ordner (os error 21)") },
        { "local_rename_a_folder_onto_a_file", rename(folder, file),
            framed("", folder, ": Kein Ordner (os error 20)") },
        { "local_rename_name_too_long",
            rename(file, [](Layout const& l) { return long_name(l.work).string(); }),
            framed("", file, ": Der Dateiname ist zu lang (os error 36)") },
        { "local_rename_nul", rename(file, [](Layout const& l) { return with_nul(l.folder / "inside"); }),
            fixed(nul_text) },
        { "local_rename_too_long", rename([](Layout const& l) { return too_long(l.work); }, file),
            fixed(long_text) },
        { "local_delete_missing", paths("local_delete", missing),
            framed(trash_prefix + "Nicht gefunden: ", missing) },
        { "local_delete_in_a_refusing_folder",
            paths("local_delete", [](Layout const& l) { return (l.locked / "kept").string(); }),
            framed(
                trash_prefix, [](Layout const& l) { return (l.locked / "kept").string(); },
                ": Zugriff verweigert"),
            true },
        { "local_delete_nul", paths("local_delete", [](Layout const& l) { return with_nul(l.file); }),
            fixed(nul_text) },
        { "local_delete_too_long", paths("local_delete", [](Layout const& l) { return too_long(l.work); }),
            fixed(long_text) },
        { "local_parent_nul", one("local_parent", "path", [](Layout const& l) { return with_nul(l.file); }),
            fixed(nul_text) },
        { "local_parent_too_long",
            one("local_parent", "path", [](Layout const& l) { return too_long(l.work); }), fixed(long_text) },
        { "backup_create_into_a_refusing_folder",
            one("backup_create", "dir", [](Layout const& l) { return (l.locked / "neu").string(); }),
            framed("Zugriff verweigert: ", [](Layout const& l) { return (l.locked / "neu").string(); }),
            true },
        { "backup_create_into_a_file", one("backup_create", "dir", file),
            framed("", file, ": Kein Ordner (os error 20)") },
        { "backup_create_nul", one("backup_create", "dir", [](Layout const& l) { return with_nul(l.work); }),
            fixed(nul_text) },
        { "backup_create_too_long",
            one("backup_create", "dir", [](Layout const& l) { return too_long(l.work); }), fixed(long_text) },
    };
    // Five commands with five faults each add 25 rows. Each command is paired with a file of the
    // kind it accepts, which its NUL row needs.
    for (auto const& [cmd, existing, folder_suffix] :
        std::vector<std::tuple<char const*, std::function<std::string(Layout const&)>, char const*>> {
            { "backup_inspect", backup, ": Ist ein Ordner (os error 21)" },
            { "backup_restore", backup, ": Ist ein Ordner (os error 21)" },
            { "import_royalts_preview", document, ": Ist ein Ordner (os error 21)" },
            { "import_royalts_apply", document, ": Ist ein Ordner (os error 21)" },
            { "ssh_key_read", key, ": Ist ein Ordner (os error 21)" } }) {
        auto reading = reading_rows(cmd, existing, folder_suffix);
        rows.insert(rows.end(), reading.begin(), reading.end());
    }
    return rows;
}

// The label alone becomes the test's name, so labels must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, LocalFailures, testing::ValuesIn(all_rows()),
    [](auto const& info) { return info.param.label; });

} // namespace
