// The import at scale.
//   import_bench document FILE         20,000 connections of seven protocols, 500 folders three deep,
//                                       50 credentials
//   import_bench chain FILE ORDER      5,000 folders in one chain, ORDER "deepest" or "parent" first
//   import_bench apply FILE             milliseconds of the import's apply (the parsed document
//                                       written in its transaction) into a fresh database
//   import_bench baseline FILE          milliseconds of the same records saved through the
//                                       repositories in one transaction
//   import_bench plain FILE             milliseconds of a plain SQLite program writing the same rows
//                                       with reused statements in one transaction
//   import_bench preview FILE           milliseconds of import_royalts_preview through vantorel-ipc

#include "fixtures/ipc_process.h"
#include "import/royal_import.h"
#include "inventory/inventory.h"
#include "plain_writes.h"

#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Indexed by n % 7 in document(), so the length and that divisor must agree.
// RoyalTerminalConnection stands twice because Telnet and serial share the element and differ only
// in a child element.
constexpr std::array<char const*, 7> connection_elements { "RoyalSSHConnection",
    "RoyalFileTransferConnection", "RoyalRDSConnection", "RoyalVNCConnection", "RoyalTerminalConnection",
    "RoyalTerminalConnection", "RoyalWebConnection" };

// Builds the large document from counters alone, without randomness, so that repeated runs measure
// the same input. Credentials and folders come before the connections that name them.
std::string document()
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RoyalStore>\n"
                      "<RoyalDocument><ID>doc</ID><Name>Gross</Name></RoyalDocument>\n";
    for (int c = 0; c < 50; ++c)
        out += fmt::format("<RoyalCredential><ID>c{0}</ID><Name>Zugang {0}</Name><UserName>user{0}</UserName>"
                           "</RoyalCredential>\n",
            c);
    // 20 top folders, 80 below them, 400 at the third level.
    for (int f = 0; f < 500; ++f) {
        // Integer division spreads the children evenly: four below each top folder, five below
        // each folder of the second level. Folder 137 gets 20 + 37 / 5 = 27 as its parent, and
        // folder 27 gets 7 / 4 = 1. A parent's number is always lower than its child's, so parents
        // come first in the file.
        auto const parent
            = f < 20 ? std::string("doc") : fmt::format("f{}", f < 100 ? (f - 20) / 4 : 20 + (f - 100) / 5);
        out += fmt::format(
            "<RoyalFolder><ID>f{}</ID><ParentID>{}</ParentID><Name>Standort {}</Name></RoyalFolder>\n", f,
            parent, f);
    }
    for (int n = 0; n < 20000; ++n) {
        auto const kind = n % 7;
        std::string extra;
        // Kinds 4 and 5 use the same element name, so these children are what tells them apart.
        if (kind == 4)
            extra = "<TerminalConnectionType>Telnet</TerminalConnectionType>";
        else if (kind == 5)
            extra = "<ConnectionType>Serial</ConnectionType>";
        else if (kind == 1)
            extra = "<FileTransferConnectionType>SFTP</FileTransferConnectionType>";
        else if (kind == 2)
            extra = "<DesktopWidth>1920</DesktopWidth><DesktopHeight>1080</"
                    "DesktopHeight><RedirectClipboard>true"
                    "</RedirectClipboard>";
        // Every third connection refers to one of the 50 credentials, and n % 50 stays within the
        // ids c0 to c49 written above. The others carry a user name of their own.
        auto const login = n % 3 == 0
            ? fmt::format("<CredentialId>c{}</CredentialId>", n % 50)
            : fmt::format("<CredentialUsername>admin{}</CredentialUsername>", n % 40);
        out += fmt::format(
            "<{0}><ID>n{1}</ID><ParentID>f{2}</ParentID><Name>Gerät {1}</Name><URI>10.{3}.{4}.{5}</URI>"
            "<Port>{6}</Port>{7}{8}<Description>Gerät &amp; Standort {2}</Description></{0}>\n",
            connection_elements[static_cast<std::size_t>(kind)], n, 100 + n % 400, n / 65536, n / 256 % 256,
            n % 256, 2000 + kind, extra, login);
    }
    out += "</RoyalStore>\n";
    return out;
}

// Writes one chain of nested folders. With the deepest first, each folder but the last written
// names a parent that appears only later in the file, so the importer cannot rely on having met
// it.
std::string chain(bool deepest_first)
{
    std::string out = "<RoyalStore>\n";
    constexpr int depth = 5000;
    for (int i = 0; i < depth; ++i) {
        // Deepest first starts with f4999 below f4998 and ends with f0, which has no ParentID and
        // is the root in either order.
        int const f = deepest_first ? depth - 1 - i : i;
        auto const parent = f == 0 ? std::string() : fmt::format("<ParentID>f{}</ParentID>", f - 1);
        out += fmt::format("<RoyalFolder><ID>f{0}</ID>{1}<Name>Ebene {0}</Name></RoyalFolder>\n", f, parent);
    }
    return out + "</RoyalStore>\n";
}

std::string read_file(char const* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Unwraps a result, or prints its error and ends the process with status 1, so the modes carry on
// only with steps that succeeded.
template <typename T>
T must(Result<T> result)
{
    if (!result) {
        std::fprintf(stderr, "%s\n", core_error_text(result.error()).c_str());
        std::exit(1);
    }
    return std::move(result).value();
}

// Loads and parses the document and leaves out trashed objects. The apply, plain and baseline
// modes all take their objects from here, so they start from the same set.
std::vector<RoyalObject> objects_of(char const* path)
{
    auto const text = must(load_royal_document(read_file(path)));
    return drop_trashed_objects(must(parse_royal_objects(text)));
}

int apply(char const* path)
{
    TempDir dir;
    auto store = must(store_open(dir.path() / "vantorel.db"));
    auto const objects = objects_of(path);
    // The store is open and the document parsed by now, so the figure holds the import alone.
    auto const start = Clock::now();
    must(import_royal_objects(store, std::nullopt, std::nullopt, objects));
    std::printf("%.1f\n", ms_since(start));
    return 0;
}

// Lets the real import fill a source database first, then hands it to plain_write_ms together with
// a prepared target, so that the plain writer has the same rows to write.
int plain(char const* path)
{
    TempDir scratch;
    auto const source = scratch.path() / "source.db";
    {
        // The block closes the source store before plain_write_ms is given its path.
        auto store = must(store_open(source));
        must(import_royal_objects(store, std::nullopt, std::nullopt, objects_of(path)));
    }
    TempDir dir;
    auto const target = dir.path() / "vantorel.db";
    // Our schema and settings, then nothing of ours any more.
    must(store_open(target));
    std::printf("%.1f\n", plain_write_ms(source, target));
    return 0;
}

// The records an import of the document writes, built beforehand, then saved in one transaction.
int baseline(char const* path)
{
    TempDir scratch;
    auto source = must(store_open(scratch.path() / "source.db"));
    must(import_royal_objects(source, std::nullopt, std::nullopt, objects_of(path)));
    // Reading the tree back gives finished records, so the timed part below neither parses nor
    // converts Royal objects.
    auto const tree = must(store_load_tree(source));

    TempDir dir;
    auto store = must(store_open(dir.path() / "vantorel.db"));
    auto const start = Clock::now();
    // One explicit transaction around all the saves; without it SQLite would commit each statement
    // separately and the commits would swamp the figure.
    must(store.db().execute("BEGIN"));
    for (auto const& tenant : tree.tenants)
        must(store_save_tenant(store, tenant));
    for (auto const& credential : tree.credentials)
        must(store_save_credential(store, credential, KeepSecret {}));
    for (auto const& folder : tree.folders)
        must(store_save_folder(store, folder));
    // Connections go last, so the folders and credentials they refer to are already written.
    for (auto const& connection : tree.connections)
        must(store_save_connection(store, connection));
    // The commit falls inside the measured time, as the clock is read only afterwards.
    must(store.db().execute("COMMIT"));
    std::printf("%.1f\n", ms_since(start));
    return 0;
}

// Measures the preview as a caller sees it: the time includes the request to the other process,
// its work on the file and the reply.
int preview(char const* path)
{
    TempDir data;
    IpcProcess ipc(data.path());
    // The vault is set up before the clock starts, so its cost stays out of the figure.
    ipc.call("vault_setup",
        nlohmann::ordered_json { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } });
    auto const start = Clock::now();
    auto const reply = ipc.call("import_royalts_preview", nlohmann::ordered_json { { "path", path } });
    auto const elapsed = ms_since(start);
    // A successful preview is a JSON object. Anything else is printed as the error, and no time is
    // given.
    if (!reply.is_object()) {
        std::fprintf(stderr, "%s\n", reply.dump().c_str());
        return 1;
    }
    std::printf("%.1f\n", elapsed);
    return 0;
}

} // namespace

// Picks the mode by name and exact argument count. An unknown mode, a missing one or a wrong count
// falls through to the usage line and status 2, while a failed run ends with 1.
int main(int argc, char** argv)
{
    std::string const mode = argc > 1 ? argv[1] : "";
    if (mode == "document" && argc == 3) {
        std::ofstream(argv[2], std::ios::binary) << document();
        return 0;
    }
    if (mode == "chain" && argc == 4) {
        // Only the word "deepest" reverses the order; any other value writes parents first.
        std::ofstream(argv[2], std::ios::binary) << chain(std::string(argv[3]) == "deepest");
        return 0;
    }
    if (mode == "apply" && argc == 3)
        return apply(argv[2]);
    if (mode == "plain" && argc == 3)
        return plain(argv[2]);
    if (mode == "baseline" && argc == 3)
        return baseline(argv[2]);
    if (mode == "preview" && argc == 3)
        return preview(argv[2]);
    std::fprintf(stderr, "usage: import_bench document|chain|apply|baseline|plain|preview …\n");
    return 2;
}
