/*
 * Tests the local file commands of a harness process against real folders. Each test arranges
 * entries and environment variables below a fresh root, then calls start(), which launches the
 * harness with a copy of that environment, and compares the JSON replies and the disk afterwards.
 * Variables changed after start() do not reach the running harness. call() hands back an error
 * text in the same place as a value, so refusals are checked as plain strings. Relative paths in
 * requests resolve in root/work, the harness's working folder.
 */
#include "ipc_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends and the next call
// sees the full content.
void write_file(fs::path const& path, std::string const& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// A missing file reads as an empty string; comparing with non-empty text therefore also proves
// that the file exists.
std::string read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// Sets the modification time (lutimes: a link's own time) in milliseconds since 1970.
void set_mtime(fs::path const& path, std::int64_t millis)
{
    // Rounds down, not towards zero, so that tv_usec stays within 0 to 999999 before 1970. For -1
    // ms this gives (-1 - 999) / 1000 = -1 second and (-1 + 1000) * 1000 = 999000 microseconds.
    auto const seconds = millis >= 0 ? millis / 1000 : (millis - 999) / 1000;
    timeval const time { .tv_sec = seconds,
        .tv_usec = static_cast<suseconds_t>((millis - seconds * 1000) * 1000) };
    timeval const times[2] = { time, time };
    // An ASSERT in a helper leaves only the helper; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(lutimes(path.c_str(), times), 0);
}

// lstat looks at a link itself. The mask keeps the set-id and sticky bits too, so a comparison
// with 0700 also fails when one of those is set.
mode_t mode_of(fs::path const& path)
{
    struct stat status { };
    EXPECT_EQ(lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// Puts the variable back as it was when the test ends; the next test's temporary folders depend on it.
class SavedEnv {
public:
    explicit SavedEnv(char const* name)
        : m_name(name)
    {
        // The text is copied because getenv's pointer may go stale once the variable is set again.
        // An unset variable leaves the optional without a value, which the destructor tells apart
        // from one set to an empty text.
        if (char const* value = std::getenv(name))
            m_value = value;
    }
    ~SavedEnv()
    {
        if (m_value)
            setenv(m_name, m_value->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // A bare pointer, so the name must outlive the object; the fixture passes string literals.
    char const* m_name;
    std::optional<std::string> m_value;
};

// Each test owns a home, config, data, runtime and temporary folder below one fresh folder, set in the
// environment the harness inherits, so places, trash and temporary folders stay inside it.
class IpcLocalFiles : public testing::Test {
protected:
    void SetUp() override
    {
        for (auto const* name : { "home", "config", "data", "run", "tmp", "work" })
            fs::create_directory(root / name);
        fs::permissions(root / "run", fs::perms::owner_all);
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
    }

    IpcProcess& start()
    {
        // The environment is copied here, so a test has to set or unset variables first. A second
        // call would end the earlier process before starting another.
        ipc.emplace(data.path(), root / "work");
        return *ipc;
    }

    Json call(std::string const& cmd, Json const& args = Json::object()) { return ipc->call(cmd, args); }

    // Member order matters. The variables are saved before SetUp changes them, and destruction
    // runs backwards: the harness is killed, the folders are removed, and the variables are
    // restored last. Otherwise the next fixture's TempDir would look for TMPDIR in a deleted
    // folder.
    SavedEnv saved[5] { SavedEnv("HOME"), SavedEnv("XDG_CONFIG_HOME"), SavedEnv("XDG_DATA_HOME"),
        SavedEnv("XDG_RUNTIME_DIR"), SavedEnv("TMPDIR") };
    TempDir dir;
    TempDir data;
    // Initialised from dir, so it has to be declared after it.
    fs::path root = dir.path();
    std::optional<IpcProcess> ipc;
};

std::vector<std::string> labels_of(Json const& places)
{
    std::vector<std::string> labels;
    for (auto const& place : places)
        labels.push_back(place["label"].get<std::string>());
    return labels;
}

TEST_F(IpcLocalFiles, PlacesWithoutUserDirsFile)
{
    auto const home = root / "home";
    fs::create_directory(home / "Desktop");
    // Documents exists but is no folder, so it must not be listed; that is why the drive follows
    // Desktop directly at index 2.
    write_file(home / "Documents", "a file, not a folder");
    start();
    auto const reply = call("local_places");
    EXPECT_EQ(reply["home"], home.string());
    auto const& places = reply["places"];
    ASSERT_GE(places.size(), 3u) << reply.dump();
    // Json is ordered_json, whose objects compare their keys in order, so a changed key order
    // fails here too.
    EXPECT_EQ(
        places[0], (Json { { "label", "Benutzerordner" }, { "path", home.string() }, { "kind", "home" } }));
    EXPECT_EQ(places[1],
        (Json { { "label", "Desktop" }, { "path", (home / "Desktop").string() }, { "kind", "folder" } }));
    EXPECT_EQ(places[2], (Json { { "label", "Laufwerk /:" }, { "path", "/" }, { "kind", "drive" } }));
    // Further drives depend on the mounts of the machine running the test, so their number is left
    // open and just kind and path prefix are checked. "/m" covers both /mnt and /media.
    for (std::size_t i = 3; i < places.size(); ++i) {
        EXPECT_EQ(places[i]["kind"], "drive") << places[i].dump();
        EXPECT_TRUE(places[i]["path"].get<std::string>().starts_with("/m")
            || places[i]["path"].get<std::string>().starts_with("/run/media/"))
            << places[i].dump();
    }
}

// The user's own names come from user-dirs.dirs; a folder set to home itself is turned off.
TEST_F(IpcLocalFiles, PlacesFollowUserDirsFile)
{
    auto const home = root / "home";
    for (auto const* name : { "Schreibtisch", "Dokumente", "Downloads" })
        fs::create_directory(home / name);
    // The desktop entry equals home and drops out, although a Schreibtisch folder exists. The
    // slash after Downloads is not carried into the reply's path. That leaves Downloads at index
    // 1, Dokumente at 2 and the first drive at 3.
    write_file(root / "config" / "user-dirs.dirs",
        "XDG_DESKTOP_DIR=\"$HOME\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads/\"\nXDG_DOCUMENTS_DIR=\"$HOME/"
        "Dokumente\"\n");
    start();
    auto const places = call("local_places")["places"];
    ASSERT_GE(places.size(), 3u);
    EXPECT_EQ(labels_of(places).at(1), "Downloads");
    EXPECT_EQ(places[1]["path"], (home / "Downloads").string());
    EXPECT_EQ(places[2],
        (Json { { "label", "Dokumente" }, { "path", (home / "Dokumente").string() }, { "kind", "folder" } }));
    EXPECT_EQ(places[3]["label"], "Laufwerk /:");
}

TEST_F(IpcLocalFiles, PlacesWithoutHomeUseRoot)
{
    unsetenv("HOME");
    start();
    auto const reply = call("local_places");
    EXPECT_EQ(reply["home"], "/");
    EXPECT_EQ(reply["places"][0]["path"], "/");
}

TEST_F(IpcLocalFiles, ListReportsEveryEntryWithoutFollowingLinks)
{
    auto const folder = root / "work" / "list";
    fs::create_directories(folder / "sub");
    write_file(folder / "a.txt", "12345");
    write_file(folder / ".hidden", "");
    write_file(folder / "back\\slash", "xy");
    // A lone \xe9 byte is not valid UTF-8 and cannot stand in JSON, so name and path are expected
    // with U+FFFD in its place.
    write_file(folder / "caf\xe9", "");
    fs::create_directory_symlink("sub", folder / "link");
    fs::create_symlink("nowhere", folder / "dangling");
    write_file(folder / "old", "");
    write_file(folder / "epoch", "");
    // The times are set after the files are written, since writing would move them again.
    set_mtime(folder / "a.txt", 1700000000123);
    set_mtime(folder / "old", -86400000);
    set_mtime(folder / "epoch", 0);
    set_mtime(folder / "link", 1600000000000);
    start();

    auto const listed = call("local_list", Json { { "path", folder.string() + "/" } });
    ASSERT_TRUE(listed.is_array()) << listed.dump();
    std::map<std::string, Json> by_name;
    for (auto entry : listed) {
        ASSERT_EQ(entry.size(), 7u);
        auto name = entry["name"].get<std::string>();
        // modified differs from run to run, so it is taken out before whole entries are compared;
        // the times set above are checked separately from the untouched list. sub keeps its keys
        // for the check on permissions.
        if (name != "sub")
            entry.erase("modified"), entry.erase("permissions");
        by_name[name] = entry;
    }
    auto const path = [&](std::string const& name) { return (folder / name).string(); };
    auto const entry = [&](std::string const& name, bool dir, bool link, int size) {
        return Json { { "name", name }, { "path", path(name) }, { "isDir", dir }, { "isLink", link },
            { "size", size } };
    };
    // Counted before the lookups below, because operator[] on the map adds a null entry for a name
    // that is missing.
    EXPECT_EQ(by_name.size(), 9u);
    EXPECT_EQ(by_name["a.txt"], entry("a.txt", false, false, 5));
    EXPECT_EQ(by_name[".hidden"], entry(".hidden", false, false, 0));
    EXPECT_EQ(by_name["back\\slash"], entry("back\\slash", false, false, 2));
    EXPECT_EQ(by_name["caf\uFFFD"],
        (Json { { "name", "caf\uFFFD" }, { "path", path("caf\uFFFD") }, { "isDir", false },
            { "isLink", false }, { "size", 0 } }));
    // A link's size is the length of its target text: "sub" gives 3 and "nowhere" gives 7. isDir
    // stays false although sub is a folder.
    EXPECT_EQ(by_name["link"], entry("link", false, true, 3));
    EXPECT_EQ(by_name["dangling"], entry("dangling", false, true, 7));
    EXPECT_EQ(by_name["sub"]["isDir"], true);
    EXPECT_EQ(by_name["sub"]["size"], 0);
    EXPECT_EQ(by_name["sub"]["permissions"], nullptr);

    std::map<std::string, Json> times;
    for (auto const& listed_entry : listed)
        times[listed_entry["name"].get<std::string>()] = listed_entry["modified"];
    EXPECT_EQ(times["a.txt"], 1700000000123);
    // A time before 1970 is reported as null, whereas 0 is a valid time and must not be mistaken
    // for a missing one.
    EXPECT_EQ(times["old"], nullptr);
    EXPECT_EQ(times["epoch"], 0);
    EXPECT_EQ(times["link"], 1600000000000);

    write_file(folder / "sub" / "inside", "");
    // A link given as the folder to list is followed, unlike links met among the entries. The
    // child's path is built on the link's name, not on sub.
    auto const through_link = call("local_list", Json { { "path", path("link") } });
    ASSERT_EQ(through_link.size(), 1u);
    EXPECT_EQ(through_link[0]["path"], path("link") + "/inside");
    EXPECT_EQ(call("local_list", Json { { "path", path("sub") + "/empty-not" } }),
        "Nicht gefunden: " + path("sub") + "/empty-not");
    fs::create_directory(folder / "empty");
    EXPECT_EQ(call("local_list", Json { { "path", path("empty") } }), Json::array());
}

TEST_F(IpcLocalFiles, FailuresNameThePathAsSent)
{
    auto const file = root / "work" / "file";
    write_file(file, "x");
    start();
    EXPECT_EQ(call("local_list", Json { { "path", "missing/x" } }), "Nicht gefunden: missing/x");
    // The numbers are Linux errno values: 20 is ENOTDIR and, below, 17 is EEXIST. A path that is
    // not found has its own wording without a number.
    EXPECT_EQ(call("local_list", Json { { "path", file.string() } }),
        file.string() + ": Kein Ordner (os error 20)");
    EXPECT_EQ(call("local_mkdir", Json { { "path", file.string() } }),
        file.string() + ": Die Datei existiert bereits (os error 17)");
    EXPECT_EQ(call("local_mkdir", Json { { "path", "no/parent" } }), "Nicht gefunden: no/parent");
}

TEST_F(IpcLocalFiles, StatKeepsUsablePathsAsSent)
{
    auto const work = root / "work";
    write_file(work / "f.bin", std::string(1234, 'x'));
    fs::create_directory(work / "d");
    fs::create_symlink("f.bin", work / "to-file");
    start();
    // Of the six paths, the root, the missing one and the empty one are left out without an error;
    // the other three come back in the order sent.
    auto const entries = call("local_stat",
        Json { { "paths",
            { "/", (work / "missing").string(), "f.bin", (work / "d").string() + "/",
                (work / "to-file").string(), "" } } });
    ASSERT_EQ(entries.size(), 3u) << entries.dump();
    EXPECT_EQ(entries[0].dump(),
        R"({"name":"f.bin","path":"f.bin","isDir":false,"isLink":false,"size":1234,"modified":null,"permissions":null})");
    EXPECT_EQ(entries[1]["name"], "d");
    EXPECT_EQ(entries[1]["path"], (work / "d").string() + "/");
    EXPECT_EQ(entries[1]["isDir"], true);
    EXPECT_EQ(entries[2]["name"], "to-file");
    // Unlike local_list, this command follows the link: the size is the file's 1234, not the 5
    // characters of "f.bin".
    EXPECT_EQ(entries[2]["isLink"], false);
    EXPECT_EQ(entries[2]["size"], 1234);
}

TEST_F(IpcLocalFiles, MkdirAndRename)
{
    auto const work = root / "work";
    write_file(work / "a", "new");
    write_file(work / "b", "old");
    start();
    EXPECT_EQ(call("local_mkdir", Json { { "path", (work / "n").string() } }), nullptr);
    EXPECT_TRUE(fs::is_directory(work / "n"));
    // b already exists and is replaced without an error, so a caller that wants to ask first has
    // to check for itself.
    EXPECT_EQ(
        call("local_rename", Json { { "from", (work / "a").string() }, { "to", (work / "b").string() } }),
        nullptr);
    EXPECT_FALSE(fs::exists(work / "a"));
    EXPECT_EQ(read_file(work / "b"), "new");
    EXPECT_EQ(call("local_rename",
                  Json { { "from", (work / "b").string() }, { "to", (work / "n" / "b").string() } }),
        nullptr);
    EXPECT_EQ(read_file(work / "n" / "b"), "new");
    // The fault lies with the target folder; the text still names the source.
    auto const from = (work / "n" / "b").string();
    EXPECT_EQ(call("local_rename", Json { { "from", from }, { "to", (work / "nope" / "b").string() } }),
        "Nicht gefunden: " + from);
    EXPECT_EQ(call("local_rename", Json { { "from", "gone" }, { "to", "x" } }), "Nicht gefunden: gone");
}

TEST_F(IpcLocalFiles, DeleteMovesToTrashAllOrNothing)
{
    auto const work = root / "work";
    write_file(work / "one.txt", "1");
    fs::create_directories(work / "folder" / "inner");
    write_file(work / "rel.txt", "r");
    fs::create_symlink("one.txt", work / "link");
    start();
    std::string const prefix = "Konnte nicht in den Papierkorb verschieben: ";

    struct Refused {
        std::vector<std::string> paths;
        std::string detail;
    };
    // In the first two rows the valid one.txt is sent ahead of the bad path; that it is still
    // there after the loop shows that nothing moves until the whole list has passed. The path
    // ending in ".." exists, but has no name of its own to file in the trash.
    for (auto const& [paths, detail] : std::vector<Refused> {
             { { (work / "one.txt").string(), (work / "missing").string() },
                 "Nicht gefunden: " + (work / "missing").string() },
             { { (work / "one.txt").string(), "" }, "leerer Pfad" },
             { { "/" }, "/: kein Eintrag mit eigenem Namen" },
             { { (work / "folder" / "inner" / "..").string() },
                 (work / "folder" / "inner" / "..").string() + ": kein Eintrag mit eigenem Namen" },
         }) {
        EXPECT_EQ(call("local_delete", Json { { "paths", paths } }), prefix + detail);
    }
    EXPECT_TRUE(fs::exists(work / "one.txt"));
    EXPECT_TRUE(fs::exists(work / "folder" / "inner"));

    EXPECT_EQ(call("local_delete",
                  Json { { "paths", { (work / "link").string(), (work / "folder").string(), "rel.txt" } } }),
        nullptr);
    auto const trash = root / "data" / "Trash" / "files";
    EXPECT_FALSE(fs::exists(work / "folder"));
    EXPECT_FALSE(fs::exists(work / "rel.txt"));
    EXPECT_FALSE(fs::is_symlink(work / "link"));
    EXPECT_TRUE(fs::is_directory(trash / "folder" / "inner"));
    EXPECT_EQ(read_file(trash / "rel.txt"), "r");
    // The relative link points at nothing here, as one.txt stayed behind. is_symlink looks at the
    // link itself, where exists would follow it and say false.
    EXPECT_TRUE(fs::is_symlink(trash / "link"));
    // The link went, not what it points to.
    EXPECT_EQ(read_file(work / "one.txt"), "1");
}

// A path with a NUL byte is refused before anything is touched; cut short at the NUL it would name
// another entry ("a", which each row would list, make, move or trash).
TEST_F(IpcLocalFiles, PathsWithANulByteAreRefused)
{
    auto const work = root / "work";
    write_file(work / "a", "kept");
    write_file(work / "b", "other");
    start();
    // The length is given because a string built from the bare literal would stop at the leading
    // NUL and add nothing; 5 counts the NUL and ".tmp".
    auto const nul = (work / "a").string() + std::string("\0.tmp", 5);
    auto const other = (work / "b").string();
    struct Case {
        char const* cmd;
        Json args;
    };
    // In the delete row the usable path comes first, so moving entries before checking them all
    // would show as a missing b. The rows share one harness, and the disk is checked after each.
    std::vector<Case> const cases {
        { "local_delete", Json { { "paths", { other, nul } } } },
        { "local_rename", Json { { "from", nul }, { "to", other } } },
        { "local_rename", Json { { "from", other }, { "to", nul } } },
        { "local_mkdir", Json { { "path", (work / "new").string() + std::string("\0x", 2) } } },
        { "local_list", Json { { "path", nul } } },
        { "local_stat", Json { { "paths", { nul } } } },
        { "local_parent", Json { { "path", nul } } },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(call(c.cmd, c.args), "Der Pfad enthält ein Nullzeichen und wird nicht verwendet.")
            << c.cmd << " " << c.args.dump();
        EXPECT_EQ(read_file(work / "a"), "kept") << c.cmd;
        EXPECT_EQ(read_file(work / "b"), "other") << c.cmd;
        EXPECT_FALSE(fs::exists(work / "new")) << c.cmd;
    }
    EXPECT_FALSE(fs::exists(root / "data" / "Trash" / "files" / "b"));
}

TEST_F(IpcLocalFiles, ParentOfPaths)
{
    start();
    struct Case {
        char const* path;
        Json parent;
    };
    // The parent is worked out with '/' as the separator; a backslash is an ordinary character, so
    // C:\Users\x is a single name. An empty string means a relative name without a folder, null
    // that there is no parent. Trailing and doubled slashes add no level: "/var/www/" gives "/var"
    // and "a//b" gives "a".
    for (auto const& [path, parent] : std::vector<Case> { { "/var/www", "/var" }, { "/var", "/" },
             { "/", nullptr }, { "", nullptr }, { "name", "" }, { "/var/www/", "/var" }, { "a\\b/c", "a\\b" },
             { "C:\\Users\\x", "" }, { "a//b", "a" } }) {
        EXPECT_EQ(call("local_parent", Json { { "path", path } }), parent) << path;
    }
}

// Used with regex_match, which needs the whole name to fit, so a longer name fails as well.
std::regex const token_pattern("[0-9a-f]{8}");

TEST_F(IpcLocalFiles, TempDirsAreFreshAndPrivate)
{
    start();
    auto const base = root / "run" / "Olvande Corvantis";
    auto const first = call("local_temp_dir");
    auto const second = call("local_temp_dir");
    // An error text is a string too and would pass here; the checks on parent, name and mode below
    // tell a folder from a message.
    ASSERT_TRUE(first.is_string()) << first.dump();
    ASSERT_TRUE(second.is_string()) << second.dump();
    EXPECT_NE(first, second);
    for (auto const& made : { fs::path(first.get<std::string>()), fs::path(second.get<std::string>()) }) {
        EXPECT_EQ(made.parent_path(), base);
        EXPECT_TRUE(std::regex_match(made.filename().string(), token_pattern)) << made;
        EXPECT_TRUE(fs::is_directory(made));
        EXPECT_EQ(mode_of(made), 0700u);
    }
    EXPECT_EQ(mode_of(base), 0700u);
}

TEST_F(IpcLocalFiles, TempDirWithoutRuntimeDirIsPerUserBelowTmp)
{
    unsetenv("XDG_RUNTIME_DIR");
    auto const base = root / "tmp" / ("Olvande Corvantis-" + std::to_string(getuid()));
    // A base of ours left open is closed again before use.
    fs::create_directory(base);
    // Set in a separate step because the umask cuts down the mode that create_directory asks for.
    fs::permissions(base, fs::perms::all);
    start();
    auto const made = call("local_temp_dir");
    ASSERT_TRUE(made.is_string()) << made.dump();
    EXPECT_EQ(fs::path(made.get<std::string>()).parent_path(), base);
    EXPECT_EQ(mode_of(base), 0700u);
}

// Someone else put the base there first: a link to a folder they can read, or a folder of theirs.
TEST_F(IpcLocalFiles, TempDirRefusesABaseNotOwnedPrivately)
{
    unsetenv("XDG_RUNTIME_DIR");
    auto const base = root / "tmp" / ("Olvande Corvantis-" + std::to_string(getuid()));
    fs::create_directory(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", base);
    start();
    EXPECT_EQ(call("local_temp_dir"), "Zugriff verweigert: " + base.string());
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    // Giving a folder to another owner takes root, so an ordinary run ends after the link case.
    if (geteuid() != 0)
        return;
    // Removes the link itself and leaves the folder it points to.
    fs::remove(base);
    fs::create_directory(base);
    ASSERT_EQ(chown(base.c_str(), 65534, 65534), 0);
    EXPECT_EQ(call("local_temp_dir"), "Zugriff verweigert: " + base.string());
    EXPECT_TRUE(fs::is_empty(base));
}

} // namespace
