/*
 * Takes a snapshot of a running process with gcore and searches it for the bytes of known secrets,
 * saying for each copy which mapping or thread registers hold it. CoreImage::take records the
 * mappings from /proc, has the image written and mapped, then indexes its load segments and
 * register notes. CoreImage::find depends on those tables to turn a file offset back into an
 * address or a thread. The secrets to look for come from vault_key_secrets or private_key_pieces,
 * and describe turns the findings into text.
 */
#include "core_image.h"

#include "fixtures/run_shell.h"
#include "store/store.h"
#include "vault/kdf_params.h"
#include "vault/password_key.h"
#include "vault/password_wrap.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/mman.h>
#include <sys/procfs.h>
#include <sys/stat.h>
#include <sys/user.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace fs = std::filesystem;

// The mappings are read before the image is written, since the size checks need them and
// read_notes later renames those that are thread stacks. Once m_path is set, a failing return
// still deletes the file through the destructor of the local image.
std::expected<CoreImage, std::string> CoreImage::take(pid_t pid, fs::path const& dir)
{
    CoreImage image;
    std::uint64_t readable = 0;
    {
        // smaps: each mapping's line as in maps, then its fields, the last of them its flags.
        std::ifstream maps("/proc/" + std::to_string(pid) + "/smaps");
        std::string line;
        bool mapping_readable = false;
        while (std::getline(maps, line)) {
            // This line comes after its mapping's header line, so back() is the mapping the flags
            // belong to. The added space lets " dd " match when it is the last flag.
            if (line.starts_with("VmFlags:")) {
                // gcore leaves out what is marked not to be dumped (JavaScriptCore's reservations).
                if (mapping_readable && (line + " ").find(" dd ") == std::string::npos)
                    readable += image.m_mappings.back().end - image.m_mappings.back().start;
                continue;
            }
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode, name;
            fields >> range >> perms >> offset >> device >> inode;
            auto const dash = range.find('-');
            // Only a header line starts with a range such as 7f00-7f10; a field line starts with a
            // word ending in a colon and is skipped.
            if (dash == std::string::npos || range.find(':') != std::string::npos)
                continue;
            // The name is the rest of the line because a path may contain spaces; an anonymous
            // mapping leaves it empty.
            std::getline(fields >> std::ws, name);
            image.m_mappings.push_back({ std::stoull(range.substr(0, dash), nullptr, 16),
                std::stoull(range.substr(dash + 1), nullptr, 16), name });
            mapping_readable = perms.starts_with('r');
        }
    }
    // An image is as large as what the process can read and may dump; one that would fill the disk
    // is not taken.
    if (readable > image_limit)
        return std::unexpected(fmt::format("{}: the process maps {} GiB", too_large, readable >> 30));
    // Nor one that the disk has no room for, with a margin for everything else that writes there.
    std::error_code unknown;
    auto const room = fs::space(dir, unknown).available;
    // With 3 GiB readable, less than 5 GiB free refuses the image. If the free space cannot be
    // read, this check is skipped and gcore is tried anyway.
    if (!unknown && readable + (std::uint64_t { 2 } << 30) > room)
        return std::unexpected(fmt::format(
            "the image needs {} GiB and {} has {} GiB free", readable >> 30, dir.string(), room >> 30));
    auto const prefix = dir / "core";
    // Because of the &&, gcore starts only once the file size limit is set. Success is judged by
    // whether the file opens below, and the output serves only for the error text.
    auto const output = run_shell(
        fmt::format("ulimit -f {} && gcore -o {} {} 2>&1", image_limit / 1024, prefix.string(), pid));
    // gcore appends a dot and the process id to the prefix it is given.
    image.m_path = prefix.string() + "." + std::to_string(pid);
    int const fd = ::open(image.m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected("gcore wrote no image: " + output.value_or("gcore did not run"));
    struct stat info { };
    fstat(fd, &info);
    image.m_size = static_cast<std::size_t>(info.st_size);
    // The mapping stays valid after the descriptor is closed. An empty file makes mmap fail, which
    // the next check reports.
    void* mapped = mmap(nullptr, image.m_size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED || image.m_size < sizeof(Elf64_Ehdr))
        return std::unexpected(std::string("the image cannot be mapped"));
    // Set only after the check above, so the destructor cannot pass MAP_FAILED to munmap.
    image.m_bytes = static_cast<unsigned char const*>(mapped);

    Elf64_Ehdr header;
    std::memcpy(&header, image.m_bytes, sizeof header);
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        // Entries are stepped by the size the header states: with e_phoff 64 and e_phentsize 56,
        // entry 2 starts at 64 + 112 = 176.
        auto const at = header.e_phoff + std::size_t { i } * header.e_phentsize;
        if (at + sizeof segment > image.m_size)
            break;
        std::memcpy(&segment, image.m_bytes + at, sizeof segment);
        // The size kept is the one in the file, because only bytes present there can be found and
        // translated to an address.
        if (segment.p_type == PT_LOAD && segment.p_filesz > 0)
            image.m_segments.push_back({ segment.p_offset, segment.p_vaddr, segment.p_filesz });
        if (segment.p_type == PT_NOTE && segment.p_offset + segment.p_filesz <= image.m_size)
            image.read_notes(segment.p_offset, segment.p_filesz, pid);
    }
    return image;
}

// Each thread's notes start with its status (id and general registers); the stack is the mapping
// its stack pointer is in, and the SSE and AVX states that follow are its vector registers.
void CoreImage::read_notes(std::uint64_t offset, std::uint64_t size, pid_t pid)
{
    std::string thread;
    for (std::uint64_t at = offset; at + sizeof(Elf64_Nhdr) <= offset + size;) {
        Elf64_Nhdr note;
        std::memcpy(&note, m_bytes + at, sizeof note);
        // Names and descriptions are padded to four bytes: 5 becomes 8, and 8 stays 8.
        auto const align = [](std::uint64_t n) { return (n + 3) & ~std::uint64_t { 3 }; };
        auto const desc = at + sizeof note + align(note.n_namesz);
        // Moves to the next note before this one is handled, so the continue below cannot repeat
        // it. For a note at 0 with a 5-byte name and a 336-byte description, desc is 20 and the
        // next note starts at 356.
        at = desc + align(note.n_descsz);
        if (at > offset + size)
            break;
        if (note.n_type == NT_PRSTATUS && note.n_descsz >= sizeof(prstatus_t)) {
            prstatus_t status;
            std::memcpy(&status, m_bytes + desc, sizeof status);
            // pr_reg is a plain array of registers; copying it into this struct gives access to
            // rsp by name.
            user_regs_struct registers;
            static_assert(sizeof registers <= sizeof status.pr_reg);
            std::memcpy(&registers, &status.pr_reg, sizeof registers);
            // The name comes from the live process, not from the image, so it is empty if the
            // thread has ended since.
            std::ifstream comm(fmt::format("/proc/{}/task/{}/comm", pid, status.pr_pid));
            std::string name;
            std::getline(comm, name);
            thread = status.pr_pid == pid ? fmt::format("main thread {}", pid)
                                          : fmt::format("thread {} ({})", status.pr_pid, name);
            // Only unnamed mappings and "[stack]" are renamed, so heap and file mappings keep
            // their names, and a stack already labelled keeps its first thread.
            for (auto& mapping : m_mappings) {
                if (registers.rsp >= mapping.start && registers.rsp < mapping.end
                    && (mapping.name.empty() || mapping.name == "[stack]"))
                    mapping.name = "stack of " + thread;
            }
        }
        // Notes ahead of the first status note belong to no thread yet.
        if (thread.empty())
            continue;
        // The AVX state begins with the same SSE state that the floating-point note holds.
        if (note.n_type == NT_X86_XSTATE && !m_registers.empty() && m_registers.back().type == NT_FPREGSET
            && m_registers.back().thread == "registers of " + thread)
            m_registers.pop_back();
        // A hit outside the load segments counts only within these ranges, so dropping the
        // floating-point entry above keeps one SSE value from being reported twice.
        if (note.n_type == NT_PRSTATUS || note.n_type == NT_FPREGSET || note.n_type == NT_X86_XSTATE)
            m_registers.push_back({ desc, note.n_descsz, note.n_type, "registers of " + thread });
    }
}

// The source is left with no bytes and no path, so its destructor neither unmaps the image nor
// deletes the file that now belong to this object.
CoreImage::CoreImage(CoreImage&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_bytes(std::exchange(other.m_bytes, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_segments(std::move(other.m_segments))
    , m_mappings(std::move(other.m_mappings))
    , m_registers(std::move(other.m_registers))
{
    // A moved-from path has an unspecified value, so it is emptied explicitly.
    other.m_path.clear();
}

CoreImage::~CoreImage()
{
    if (m_bytes)
        munmap(const_cast<unsigned char*>(m_bytes), m_size);
    // The path is empty when the object was moved from or when take gave up before running gcore.
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!m_path.empty()) {
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
}

// For a segment at offset 0x1000 with address 0x7f0000, offset 0x1800 gives 0x7f0800. The result 0
// means that the offset lies in no load segment, and find relies on that to try the registers
// next.
std::uint64_t CoreImage::address_of(std::size_t offset) const
{
    for (auto const& segment : m_segments) {
        if (offset >= segment.offset && offset < segment.offset + segment.size)
            return segment.address + (offset - segment.offset);
    }
    return 0;
}

std::string CoreImage::registers_at(std::size_t offset) const
{
    for (auto const& registers : m_registers) {
        if (offset >= registers.offset && offset < registers.offset + registers.size)
            return registers.thread;
    }
    return {};
}

// An empty result is an anonymous mapping, while "?" means that no recorded mapping contains the
// address, as for one created after smaps was read.
std::string CoreImage::mapping_of(std::uint64_t address) const
{
    for (auto const& mapping : m_mappings) {
        if (address >= mapping.start && address < mapping.end)
            return mapping.name;
    }
    return "?";
}

// Scans the image once, looking up the window at each position among all windows of the secrets,
// and extends each hit to its full run. Pieces shorter than the window are searched for
// separately, as a whole. The map and the short pieces hold views into `secrets`, which are not
// copied.
std::vector<SecretFinding> CoreImage::find(std::vector<SoughtSecret> const& secrets, std::size_t window) const
{
    struct Source {
        std::size_t secret;
        std::string_view piece;
        std::size_t at;
    };
    // Every window of every piece, and a filter on a window's first four bytes that passes few
    // positions of the image to the map.
    std::unordered_map<std::string_view, std::vector<Source>> windows;
    // The 4194304 bits take 512 KiB, hence the heap.
    auto filter = std::make_unique<std::bitset<1u << 22>>();
    auto const bucket = [](unsigned char const* p) {
        std::uint32_t head;
        std::memcpy(&head, p, 4);
        // The shift keeps the upper 22 of 32 bits, which is exactly the range of the filter's 1 <<
        // 22 bits; the two must change together.
        return (head * 2654435761u) >> 10;
    };
    std::vector<std::pair<std::size_t, std::string_view>> short_pieces;
    for (std::size_t s = 0; s < secrets.size(); ++s) {
        for (auto const& piece : secrets[s].pieces) {
            if (piece.size() < window) {
                short_pieces.emplace_back(s, piece);
                continue;
            }
            // A 40-byte piece with a window of 12 gives 29 windows, at 0 to 28, so a run of 12 or
            // more bytes from anywhere in the piece contains at least one.
            for (std::size_t at = 0; at + window <= piece.size(); ++at) {
                std::string_view const part(piece.data() + at, window);
                // The same window can occur in several pieces or secrets, so each key keeps all
                // its sources.
                windows[part].push_back({ s, piece, at });
                filter->set(bucket(reinterpret_cast<unsigned char const*>(part.data())));
            }
        }
    }

    // Indexed like `secrets`; the names are filled in at the end.
    std::vector<SecretFinding> found(secrets.size());
    // The process's memory and the threads' registers count; the rest of the image's notes (file
    // names, the command line) cannot hold a secret.
    auto const note = [&](std::size_t secret, std::size_t offset, std::size_t length) {
        if (auto const address = address_of(offset); address != 0)
            found[secret].copies.push_back({ address, length, mapping_of(address) });
        else if (auto registers = registers_at(offset); !registers.empty())
            found[secret].copies.push_back({ 0, length, std::move(registers) });
    };
    std::string_view const all(reinterpret_cast<char const*>(m_bytes), m_size);
    // bucket reads four bytes, so smaller windows skip this scan and only the short pieces are
    // searched.
    for (std::size_t i = 0; window >= 4 && i + window <= m_size;) {
        // A clear bit proves that no window starts with these four bytes; a set bit may be a
        // collision, which the map lookup settles.
        if (!filter->test(bucket(m_bytes + i))) {
            ++i;
            continue;
        }
        auto const hit = windows.find(all.substr(i, window));
        if (hit == windows.end()) {
            ++i;
            continue;
        }
        // The longest run among the pieces this window belongs to.
        std::size_t best = 0, secret = 0;
        // Extending to the right is enough, as the scan reaches a run at its first byte. If bytes
        // 5 to 24 of a piece are in memory, the window at 5 matches and grows from 12 to 20. On
        // equal lengths the earlier source wins, so one run is credited to one secret.
        for (auto const& source : hit->second) {
            std::size_t length = window;
            while (source.at + length < source.piece.size() && i + length < m_size
                && all[i + length] == source.piece[source.at + length])
                ++length;
            if (length > best) {
                best = length;
                secret = source.secret;
            }
        }
        note(secret, i, best);
        // Skips the whole run, so that its inner windows do not count as further copies.
        i += best;
    }
    for (auto const& [secret, piece] : short_pieces) {
        // An empty piece would match everywhere and the search below would not advance.
        if (piece.empty())
            continue;
        for (auto at = all.find(piece); at != std::string_view::npos; at = all.find(piece, at + piece.size()))
            note(secret, at, piece.size());
    }

    std::vector<SecretFinding> findings;
    for (std::size_t s = 0; s < secrets.size(); ++s) {
        if (!found[s].copies.empty()) {
            found[s].name = secrets[s].name;
            findings.push_back(std::move(found[s]));
        }
    }
    return findings;
}

// Yields the raw bytes of both keys. The password key is derived afresh from the parameters in the
// store, since the unwrapping returns only the data key.
std::expected<std::vector<SoughtSecret>, std::string> vault_key_secrets(
    fs::path const& data_dir, std::string_view master)
{
    auto store = store_open(data_dir / "vantorel.db");
    if (!store)
        return std::unexpected("the store does not open: " + core_error_text(store.error()));
    auto const data_key = vault_unwrap_with_password(*store, master);
    if (!data_key)
        return std::unexpected("the data key does not unwrap: " + core_error_text(data_key.error()));
    auto const kdf = store_meta_get(*store, "vault.kdf");
    // Both the result and the value inside it are tested, and either one missing gives the same
    // message.
    if (!kdf || !*kdf)
        return std::unexpected(std::string("the store has no key derivation"));
    auto const params
        = kdf_params_from_json(std::string(reinterpret_cast<char const*>((*kdf)->data()), (*kdf)->size()));
    if (!params)
        return std::unexpected("the key derivation does not read: " + core_error_text(params.error()));
    auto const password_key = derive_password_key(master, *params);
    if (!password_key)
        return std::unexpected("the password key does not derive: " + core_error_text(password_key.error()));
    // The length is passed explicitly because key bytes may include zeros.
    auto const text = [](auto const& key) {
        return std::string(reinterpret_cast<char const*>(key.bytes().data()), key.bytes().size());
    };
    return std::vector<SoughtSecret> {
        { "data key", { text(*data_key) } },
        { "password key", { text(*password_key) } },
    };
}

std::vector<std::string> private_key_pieces(std::string_view key_text)
{
    std::vector<std::string> pieces;
    bool inside = false;
    // The format is decided once, from the very start of the text.
    bool putty = key_text.starts_with("PuTTY-User-Key-File-");
    std::istringstream lines { std::string(key_text) };
    std::string line;
    while (std::getline(lines, line)) {
        // Files with CRLF line ends would otherwise leave a carriage return in each piece, and a
        // copy of the bare base64 would not match to the end.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (putty) {
            if (line.starts_with("Private-Lines:")) {
                inside = true;
                continue;
            }
            // Base64 has no colon, so the next "Name: value" line ends the private block and is
            // itself left out.
            if (inside && line.find(':') != std::string::npos)
                inside = false;
        } else {
            if (line.starts_with("-----BEGIN")) {
                inside = true;
                continue;
            }
            // Clearing the flag here also keeps the END line out of the pieces, as the check at
            // the bottom of the loop then fails.
            if (line.starts_with("-----END"))
                inside = false;
            if (line.find(':') != std::string::npos)
                continue;
        }
        if (inside && !line.empty())
            pieces.push_back(line);
    }
    return pieces;
}

// Findings are matched to their secrets by name, so names should be distinct for the lengths to be
// right. No findings give an empty text.
std::string describe(std::vector<SecretFinding> const& findings, std::vector<SoughtSecret> const& secrets)
{
    std::string text;
    for (auto const& finding : findings) {
        // The longest single piece, not the sum: a key with lines of 64, 64 and 20 bytes reports
        // "of 64", since a run is matched within one piece.
        std::size_t whole = 0;
        for (auto const& secret : secrets) {
            if (secret.name == finding.name)
                for (auto const& piece : secret.pieces)
                    whole = std::max(whole, piece.size());
        }
        std::size_t longest = 0;
        for (auto const& copy : finding.copies)
            longest = std::max(longest, copy.length);
        text += fmt::format("{}: {} cop{} (longest {} of {}) at", finding.name, finding.copies.size(),
            finding.copies.size() == 1 ? "y" : "ies", longest, whole);
        // A copy in registers has no address and prints as 0x0, with the thread in the brackets.
        for (auto const& copy : finding.copies)
            text += fmt::format(" {:#x}+{} [{}]", copy.address, copy.length,
                copy.mapping.empty() ? "anonymous" : copy.mapping);
        text += "\n";
    }
    return text;
}
