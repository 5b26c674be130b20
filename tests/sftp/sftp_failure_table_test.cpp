/*
 * Drives the SFTP commands into failures and compares the German text of each with a table. A row
 * names a server, builds a command from freshly laid out paths and computes the text it expects
 * from the same paths. The test opens session v:1, runs the command, takes the text from the reply
 * or from a transfer's error event, then checks that two files are untouched and that the session
 * still answers. The two sshd instances are shared by the suite, while each row gets its own
 * layout and session.
 */
#include "sftp_test_session.h"

#include "fixtures/refused_folder.h"
#include "fixtures/reply.h"
#include "fixtures/row_label.h"

#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using row_label::PrintTo;

// Selects the suite's sshd for a row. Plain carries out what the file system allows, so a failure
// there comes from the paths or from the locked folder; Refusing turns the request down whatever
// the paths are.
enum class Server { Plain, Refusing };

// The paths a row's command is driven with, laid out fresh for each row in the test's work folder.
struct Layout {
    // The other paths lie directly below this folder, so one row's changes can't reach another
    // row's files.
    fs::path work;
    fs::path file; // a file with content "alt"
    fs::path other; // a second file with content "neu"
    fs::path folder; // a folder holding "inside"
    fs::path missing; // nothing there
    fs::path locked; // a folder holding "kept", which refuses changes of its entries
    fs::path local; // an empty folder for the local side of a transfer
};

// One row of the table. call and text are functions rather than values because the table is built
// when the tests are registered, before a work folder exists; both receive the same Layout, so the
// expected text names exactly the paths that were sent.
struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits and underscores, as GoogleTest demands.
    char const* label;
    Server server;
    // Whether `locked` refuses its changes during the call.
    bool lock;
    // Returns the command's name and its complete arguments, session id included.
    std::function<std::pair<std::string, Json>(Layout const&)> call;
    // The reply's German text; for a transfer, the message of its final event.
    std::function<std::string(Layout const&)> text;
};

// Reads the whole file; the empty braces are the end-of-stream iterator. A missing file gives an
// empty string, so comparing with "alt" or "bleibt" also catches a file that was moved or deleted.
std::string read_text(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds the id under which the test opens its session; a row with another id would fail for a
// reason it doesn't mean to test.
Json session_args(Json args)
{
    args["sessionId"] = "v:1";
    return args;
}

// One sshd with OpenSSH's sftp-server for the whole table, and one whose sftp-server refuses every
// change and the reading of folders and files.
class SftpFailures : public SftpTestSession, public testing::WithParamInterface<FailureCase> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new FixtureDir();
        // Both folders have to exist before the sshd instances are started in them.
        for (auto const* name : { "plain", "refusing" }) {
            fs::create_directories(s_dir->path() / name);
            chmod((s_dir->path() / name).c_str(), 0755);
        }
        s_plain = new Sshd(s_dir->path() / "plain", KeyboardInteractive::No, SftpSubsystem::Yes);
        // -R makes sftp-server read-only and -P denies the listed requests, which it answers with
        // "permission denied". Resolving a path is not among them, so a session can still be
        // opened here and the closing realpath check works on both servers.
        s_refusing = new Sshd(s_dir->path() / "refusing", KeyboardInteractive::No, SftpSubsystem::Yes,
            "/usr/lib/openssh/sftp-server -R -P opendir,open");
    }
    static void TearDownTestSuite()
    {
        // Both servers go before the folder that holds theirs.
        delete s_plain;
        delete s_refusing;
        delete s_dir;
    }

    Layout lay_out()
    {
        // The values follow the order of Layout's fields, so a new field must be added at the same
        // place in both. "fehlt" is only named here and never created, since the rows for missing
        // paths depend on its absence.
        Layout layout { work.path(), work.path() / "datei.txt", work.path() / "andere.txt",
            work.path() / "ordner", work.path() / "fehlt", work.path() / "gesperrt", work.path() / "lokal" };
        // The temporary stream is closed at the end of the statement, so the content is written
        // before a command can read the file. The test compares this text and that of "kept"
        // afterwards, so they must change together.
        std::ofstream(layout.file) << "alt";
        std::ofstream(layout.other) << "neu";
        fs::create_directories(layout.folder);
        std::ofstream(layout.folder / "inside") << "innen";
        fs::create_directories(layout.locked);
        std::ofstream(layout.locked / "kept") << "bleibt";
        fs::create_directories(layout.local);
        return layout;
    }

    static inline FixtureDir* s_dir = nullptr;
    static inline Sshd* s_plain = nullptr;
    static inline Sshd* s_refusing = nullptr;
};

// Every row's command fails with its German text, changes nothing that it was refused, and the session
// and the harness answer the next command.
TEST_P(SftpFailures, RepliesInGermanAndTheSessionLivesOn)
{
    auto const& row = GetParam();
    auto* server = row.server == Server::Plain ? s_plain : s_refusing;
    ASSERT_TRUE(server->running());
    // The layout has to be complete before the lock below, because "kept" could not be created in
    // a folder that refuses changes.
    auto const layout = lay_out();
    auto const opened = open("v:1", connection(credential(*server), server->port()));
    ASSERT_TRUE(is_ok(opened)) << opened.dump();

    auto const [cmd, args] = row.call(layout);
    std::string text;
    {
        // Stays empty for rows without a lock. Otherwise the guard lives to the end of this block,
        // so it covers the call and, for a transfer, the wait for its final event, and is gone
        // before the files are checked and the fixture cleans up.
        std::optional<RefusedFolder> locked;
        if (row.lock)
            locked.emplace(layout.locked);
        // Taken before the call, so that an error event arriving ahead of the transfer's reply is
        // still found by the search below.
        auto const from = ipc.other_lines().size();
        auto const reply = call(cmd, args);
        // A transfer can fail in two ways: the reply itself is an error, which the other branch
        // handles, or the reply is ok and the failure follows as an event with the state "error".
        // Both end in the same text variable, so a row need not say which way it takes.
        if (cmd == "sftp_transfer" && is_ok(reply)) {
            auto const last = ipc.wait_for(
                [&](Json const& line) {
                    return line.value("event", "") == "sftp://transfer"
                        && member(line, "/payload/state") == "error";
                },
                60s, from);
            text = text_at(last, "/payload/message");
        } else {
            ASSERT_FALSE(is_ok(reply)) << reply.dump();
            text = text_at(reply, "/error");
        }
    }
    // The arguments are cut to 300 characters because some rows send paths of up to 300,000 bytes.
    EXPECT_EQ(text, row.text(layout)) << cmd << " " << args.dump().substr(0, 300);
    // These are checked for every row, since file is the source of most renames and "kept" the
    // target of the locked replace and delete. A command that reports its error but has already
    // moved or emptied one of them fails here.
    EXPECT_EQ(read_text(layout.file), "alt");
    EXPECT_EQ(read_text(layout.locked / "kept"), "bleibt");

    // Both servers answer this; the refusing one lists no folder.
    auto const real = call("sftp_realpath", session_args(Json { { "path", layout.work.string() } }));
    // The server returns the path with its symbolic links resolved, so the expected side is made
    // canonical too; otherwise a linked temporary folder would fail the check.
    EXPECT_EQ(text_at(real, "/value"), fs::canonical(layout.work).string()) << real.dump();
    // A successful close returns JSON null.
    EXPECT_EQ(ipc.call("sftp_close", Json { { "sessionId", "v:1" } }), nullptr);
}

std::pair<std::string, Json> one_path(char const* cmd, fs::path const& path)
{
    return { cmd, session_args(Json { { "path", path.string() } }) };
}

std::pair<std::string, Json> two_paths(char const* cmd, fs::path const& from, fs::path const& to)
{
    return { cmd, session_args(Json { { "from", from.string() }, { "to", to.string() } }) };
}

// sftp_delete takes a list, unlike the commands built by one_path, so even a single path is
// wrapped in one.
std::pair<std::string, Json> delete_one(fs::path const& path)
{
    return { "sftp_delete", session_args(Json { { "paths", { path.string() } } }) };
}

// Builds a transfer of exactly one item, so the message of the final event can only concern that
// item. is_dir is what the request claims, not what the path is: upload_a_file_as_a_folder passes
// true for a file, and download_a_folder_as_a_file leaves it false for a folder.
std::pair<std::string, Json> transfer(char const* direction, fs::path const& src, fs::path const& dst_dir,
    std::string const& name, bool is_dir = false)
{
    return { "sftp_transfer",
        session_args(Json { { "transferId", "t" }, { "direction", direction },
            { "items",
                Json::array({ Json { { "src", src.string() }, { "dstDir", dst_dir.string() },
                    { "name", name }, { "isDir", is_dir } } }) },
            { "conflict", "overwrite" } }) };
}

// A path of `size` bytes below the folder.
fs::path sized(fs::path const& folder, std::size_t size)
{
    // Fills up with folder names of 200 letters, so that the path's total length is excessive but
    // no single name passes NAME_MAX. For the folder "/w" and size 500 the length goes 3, 204,
    // 405; another 201 would pass 500, so a last name of 95 letters completes it. The last name
    // has 1 to 201 letters once the loop has run. size must not be smaller than the folder's path
    // with its slash, or the subtraction wraps around.
    auto path = folder.string() + "/";
    while (path.size() + 201 < size)
        path += std::string(200, 'l') + "/";
    return path + std::string(size - path.size(), 'l');
}

// Longer than any path a server names; sent, it would pass OpenSSH's packet limit in a rename.
constexpr std::size_t too_long_path = 300'000;
// The longest path sent; a rename with two of them stays within the limit.
constexpr std::size_t longest_path = 96 * 1024;
// 98.304 is longest_path in German notation (96 * 1024), so the two must change together. A path
// of exactly that length is still sent, as list_longest_path shows by expecting the server's own
// answer instead of this text.
std::string const too_long_text = "Der Pfad ist länger als 98.304 Bytes und wird nicht verwendet.";
// The local side of a transfer takes what the local file system takes.
std::string const too_long_local_text = "Der Pfad ist länger als 4.095 Bytes und wird nicht verwendet.";

// A name longer than any file system here takes (NAME_MAX is 255 bytes).
fs::path long_name(fs::path const& folder)
{
    return folder / std::string(300, 'n');
}

// Rename and replace name both paths in their errors, source first: "/w/a" and "/w/b" give "/w/a →
// /w/b".
std::string arrow(fs::path const& from, fs::path const& to)
{
    return from.string() + " → " + to.string();
}

using Text = std::function<std::string(Layout const&)>;

// This and the next three helpers wrap a function that names the path into one that yields the
// full text; capturing by value keeps that function alive inside the table. OpenSSH's sftp-server
// reports "no such file" also when a path is not a folder where one is needed, which is why
// list_a_file and replace_a_folder_onto_a_file expect this text although their paths exist.
Text not_found(std::function<std::string(Layout const&)> subject)
{
    return [=](Layout const& l) { return "Datei oder Ordner nicht gefunden (" + subject(l) + ")"; };
}

// Stands for "permission denied", which comes from a locked folder on the plain server and from
// the options of the refusing one.
Text denied(std::function<std::string(Layout const&)> subject)
{
    return [=](Layout const& l) { return "Zugriff verweigert (" + subject(l) + ")"; };
}

// Stands for the general failure, which sftp-server sends for errors that have no status of their
// own, such as a name that is already taken or a folder in the place of a file.
Text refused(std::function<std::string(Layout const&)> subject)
{
    return [=](Layout const& l) {
        return "SFTP-Fehler: Der Server hat den Vorgang abgelehnt (" + subject(l) + ")";
    };
}

// Stands for "bad message". sftp-server also uses it for names and paths that are too long for its
// file system, so the rows with a 300-letter name or a path of 98,304 bytes expect it although the
// request itself is well formed.
Text malformed(std::function<std::string(Layout const&)> subject)
{
    return [=](Layout const& l) {
        return "SFTP-Fehler: Der Server hat die Anfrage als fehlerhaft abgewiesen (" + subject(l) + ")";
    };
}

// Who detects the failure decides the form of the text. Errors from the server use the four
// helpers, errors of the local file system end in the system's error number (1 not permitted, 2
// not found, 20 not a folder), and paths beyond the limits get a fixed text without the path.
// download_a_folder_as_a_file differs because a folder can be opened for reading and fails only at
// the read, so its text names the item instead of the path. The lambdas run inside the test, and
// the last argument turns each label into a test name.
INSTANTIATE_TEST_SUITE_P(Commands, SftpFailures,
    testing::Values(FailureCase { "list_missing", Server::Plain, false,
                        [](Layout const& l) { return one_path("sftp_list", l.missing); },
                        not_found([](Layout const& l) { return l.missing.string(); }) },
        FailureCase { "list_a_file", Server::Plain, false,
            [](Layout const& l) { return one_path("sftp_list", l.file); },
            not_found([](Layout const& l) { return l.file.string(); }) },
        FailureCase { "list_name_too_long", Server::Plain, false,
            [](Layout const& l) { return one_path("sftp_list", long_name(l.work)); },
            malformed([](Layout const& l) { return long_name(l.work).string(); }) },
        FailureCase { "list_refused_by_the_server", Server::Refusing, false,
            [](Layout const& l) { return one_path("sftp_list", l.work); },
            denied([](Layout const& l) { return l.work.string(); }) },
        FailureCase { "realpath_missing", Server::Plain, false,
            [](Layout const& l) { return one_path("sftp_realpath", l.missing / "x"); },
            not_found([](Layout const& l) { return (l.missing / "x").string(); }) },
        FailureCase { "mkdir_in_a_missing_folder", Server::Plain, false,
            [](Layout const& l) { return one_path("sftp_mkdir", l.missing / "neu"); },
            not_found([](Layout const& l) { return (l.missing / "neu").string(); }) },
        FailureCase { "mkdir_in_a_refusing_folder", Server::Plain, true,
            [](Layout const& l) { return one_path("sftp_mkdir", l.locked / "neu"); },
            denied([](Layout const& l) { return (l.locked / "neu").string(); }) },
        FailureCase { "mkdir_where_a_file_is", Server::Plain, false,
            [](Layout const& l) { return one_path("sftp_mkdir", l.file); },
            refused([](Layout const& l) { return l.file.string(); }) },
        FailureCase { "mkdir_name_too_long", Server::Plain, false,
            [](Layout const& l) { return one_path("sftp_mkdir", long_name(l.work)); },
            malformed([](Layout const& l) { return long_name(l.work).string(); }) },
        FailureCase { "mkdir_refused_by_the_server", Server::Refusing, false,
            [](Layout const& l) { return one_path("sftp_mkdir", l.work / "neu"); },
            denied([](Layout const& l) { return (l.work / "neu").string(); }) },
        FailureCase { "rename_source_gone", Server::Plain, false,
            [](Layout const& l) { return two_paths("sftp_rename", l.missing, l.work / "neu"); },
            not_found([](Layout const& l) { return arrow(l.missing, l.work / "neu"); }) },
        FailureCase { "rename_into_a_refusing_folder", Server::Plain, true,
            [](Layout const& l) { return two_paths("sftp_rename", l.file, l.locked / "neu"); },
            denied([](Layout const& l) { return arrow(l.file, l.locked / "neu"); }) },
        FailureCase { "rename_onto_a_taken_name", Server::Plain, false,
            [](Layout const& l) { return two_paths("sftp_rename", l.file, l.other); },
            refused([](Layout const& l) { return arrow(l.file, l.other); }) },
        FailureCase { "rename_onto_a_folder", Server::Plain, false,
            [](Layout const& l) { return two_paths("sftp_rename", l.file, l.folder); },
            refused([](Layout const& l) { return arrow(l.file, l.folder); }) },
        FailureCase { "rename_name_too_long", Server::Plain, false,
            [](Layout const& l) { return two_paths("sftp_rename", l.file, long_name(l.work)); },
            malformed([](Layout const& l) { return arrow(l.file, long_name(l.work)); }) },
        FailureCase { "rename_refused_by_the_server", Server::Refusing, false,
            [](Layout const& l) { return two_paths("sftp_rename", l.file, l.work / "neu"); },
            denied([](Layout const& l) { return arrow(l.file, l.work / "neu"); }) },
        FailureCase { "replace_source_gone", Server::Plain, false,
            [](Layout const& l) { return two_paths("sftp_replace", l.missing, l.other); },
            not_found([](Layout const& l) { return arrow(l.missing, l.other); }) },
        FailureCase { "replace_into_a_refusing_folder", Server::Plain, true,
            [](Layout const& l) { return two_paths("sftp_replace", l.file, l.locked / "kept"); },
            denied([](Layout const& l) { return arrow(l.file, l.locked / "kept"); }) },
        FailureCase { "replace_onto_a_folder", Server::Plain, false,
            [](Layout const& l) { return two_paths("sftp_replace", l.file, l.folder); },
            refused([](Layout const& l) { return arrow(l.file, l.folder); }) },
        FailureCase { "replace_a_folder_onto_a_file", Server::Plain, false,
            [](Layout const& l) { return two_paths("sftp_replace", l.folder, l.other); },
            not_found([](Layout const& l) { return arrow(l.folder, l.other); }) },
        FailureCase { "replace_name_too_long", Server::Plain, false,
            [](Layout const& l) { return two_paths("sftp_replace", l.file, long_name(l.work)); },
            malformed([](Layout const& l) { return arrow(l.file, long_name(l.work)); }) },
        FailureCase { "replace_refused_by_the_server", Server::Refusing, false,
            [](Layout const& l) { return two_paths("sftp_replace", l.file, l.other); },
            denied([](Layout const& l) { return arrow(l.file, l.other); }) },
        FailureCase { "delete_missing", Server::Plain, false,
            [](Layout const& l) { return delete_one(l.missing); },
            not_found([](Layout const& l) { return l.missing.string(); }) },
        FailureCase { "delete_in_a_refusing_folder", Server::Plain, true,
            [](Layout const& l) { return delete_one(l.locked / "kept"); },
            denied([](Layout const& l) { return (l.locked / "kept").string(); }) },
        FailureCase { "delete_name_too_long", Server::Plain, false,
            [](Layout const& l) { return delete_one(long_name(l.work)); },
            malformed([](Layout const& l) { return long_name(l.work).string(); }) },
        FailureCase { "delete_refused_by_the_server", Server::Refusing, false,
            [](Layout const& l) { return delete_one(l.file); },
            denied([](Layout const& l) { return l.file.string(); }) },
        FailureCase { "download_missing", Server::Plain, false,
            [](Layout const& l) { return transfer("download", l.missing, l.local, "fehlt"); },
            not_found([](Layout const& l) { return l.missing.string(); }) },
        FailureCase { "download_a_folder_as_a_file", Server::Plain, false,
            [](Layout const& l) { return transfer("download", l.folder, l.local, "ordner"); },
            [](Layout const&) { return "ordner: Der Server hat den Vorgang abgelehnt"; } },
        FailureCase { "download_into_a_refusing_folder", Server::Plain, true,
            [](Layout const& l) { return transfer("download", l.file, l.locked, "datei.txt"); },
            [](Layout const& l) { return (l.locked / "datei.txt").string() + ": Vorgang nicht erlaubt (os error 1)"; } },
        FailureCase { "download_refused_by_the_server", Server::Refusing, false,
            [](Layout const& l) { return transfer("download", l.file, l.local, "datei.txt"); },
            denied([](Layout const& l) { return l.file.string(); }) },
        FailureCase { "upload_missing", Server::Plain, false,
            [](Layout const& l) { return transfer("upload", l.missing, l.folder, "fehlt"); },
            [](Layout const& l) { return l.missing.string() + ": Datei oder Ordner nicht gefunden (os error 2)"; } },
        FailureCase { "upload_a_file_as_a_folder", Server::Plain, false,
            [](Layout const& l) { return transfer("upload", l.file, l.folder, "datei", true); },
            [](Layout const& l) { return l.file.string() + ": Kein Ordner (os error 20)"; } },
        FailureCase { "upload_into_a_refusing_folder", Server::Plain, true,
            [](Layout const& l) { return transfer("upload", l.other, l.locked, "neu.txt"); },
            denied([](Layout const& l) { return (l.locked / "neu.txt").string(); }) },
        FailureCase { "upload_name_too_long", Server::Plain, false,
            [](Layout const& l) { return transfer("upload", l.other, l.work, std::string(300, 'n')); },
            malformed([](Layout const& l) { return long_name(l.work).string(); }) },
        FailureCase { "upload_refused_by_the_server", Server::Refusing, false,
            [](Layout const& l) { return transfer("upload", l.other, l.folder, "neu.txt"); },
            denied([](Layout const& l) { return (l.folder / "neu.txt").string(); }) },
        FailureCase { "list_path_too_long", Server::Plain, false,
            [](Layout const& l) { return one_path("sftp_list", sized(l.work, too_long_path)); },
            [](Layout const&) { return too_long_text; } },
        FailureCase { "list_longest_path", Server::Plain, false,
            [](Layout const& l) { return one_path("sftp_list", sized(l.work, longest_path)); },
            malformed([](Layout const& l) { return sized(l.work, longest_path).string(); }) },
        FailureCase { "realpath_path_too_long", Server::Plain, false,
            [](Layout const& l) { return one_path("sftp_realpath", sized(l.work, too_long_path)); },
            [](Layout const&) { return too_long_text; } },
        FailureCase { "mkdir_path_too_long", Server::Plain, false,
            [](Layout const& l) { return one_path("sftp_mkdir", sized(l.work, too_long_path)); },
            [](Layout const&) { return too_long_text; } },
        FailureCase { "rename_path_too_long", Server::Plain, false,
            [](Layout const& l) { return two_paths("sftp_rename", l.file, sized(l.work, too_long_path)); },
            [](Layout const&) { return too_long_text; } },
        FailureCase { "rename_two_longest_paths", Server::Plain, false,
            [](Layout const& l) {
                // Two paths of 98,304 bytes make 196,608 together, below the 256 KiB that OpenSSH
                // accepts in one SFTP packet. The request therefore reaches the server, and the
                // answer must be the server's refusal rather than a lost connection.
                return two_paths("sftp_rename", sized(l.work, longest_path), sized(l.folder, longest_path));
            },
            malformed([](Layout const& l) {
                // sized gives the same path for the same arguments, so building both again yields
                // exactly what was sent. The expected text holds both in full, which also shows
                // that long errors are not shortened.
                return arrow(sized(l.work, longest_path), sized(l.folder, longest_path));
            }) },
        FailureCase { "replace_two_longest_paths", Server::Plain, false,
            [](Layout const& l) {
                // Replace gets its own row because it must fit into one packet as well with both
                // paths at the limit.
                return two_paths("sftp_replace", sized(l.work, longest_path), sized(l.folder, longest_path));
            },
            malformed([](Layout const& l) {
                // The different base folders keep source and target distinct although both have
                // the same length.
                return arrow(sized(l.work, longest_path), sized(l.folder, longest_path));
            }) },
        FailureCase { "replace_path_too_long", Server::Plain, false,
            [](Layout const& l) { return two_paths("sftp_replace", sized(l.work, too_long_path), l.file); },
            [](Layout const&) { return too_long_text; } },
        FailureCase { "delete_path_too_long", Server::Plain, false,
            [](Layout const& l) { return delete_one(sized(l.work, too_long_path)); },
            [](Layout const&) { return too_long_text; } },
        FailureCase { "download_path_too_long", Server::Plain, false,
            [](Layout const& l) { return transfer("download", sized(l.work, too_long_path), l.local, "x"); },
            [](Layout const&) { return too_long_text; } },
        FailureCase { "download_into_a_too_long_local_path", Server::Plain, false,
            [](Layout const& l) { return transfer("download", l.file, sized(l.local, 5000), "x"); },
            [](Layout const&) { return too_long_local_text; } },
        FailureCase { "upload_from_a_too_long_local_path", Server::Plain, false,
            [](Layout const& l) { return transfer("upload", sized(l.local, 5000), l.folder, "x"); },
            [](Layout const&) { return too_long_local_text; } },
        FailureCase { "upload_path_too_long", Server::Plain, false,
            [](Layout const& l) { return transfer("upload", l.other, sized(l.work, too_long_path), "x"); },
            [](Layout const&) { return too_long_text; } }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
