#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// A secret to look for: any run of at least `window` bytes of one of its pieces counts as a copy.
// A password is one piece; a private key's pieces are the lines of its base64 body, so that a copy
// of the key made while decoding (lines joined, headers dropped) is found as well.
struct SoughtSecret {
    std::string name;
    std::vector<std::string> pieces;
};

// One copy found: where it sits in the process and how long the run is.
struct SecretCopy {
    std::uint64_t address = 0;
    std::size_t length = 0;
    // The mapping that holds it, as /proc/<pid>/maps names it ("[heap]", "" for anonymous), a thread's
    // stack as "stack of thread <id> (<name>)" or "stack of main thread <id>"; a copy in a thread's
    // saved registers has address 0 and "registers of …" that thread.
    std::string mapping;
};

struct SecretFinding {
    std::string name;
    std::vector<SecretCopy> copies;
};

// A core image of a running process written by gdb's gcore, mapped read-only; removed with the object.
class CoreImage {
public:
    // Above this much readable memory no image is taken: the failure text starts with `too_large`.
    static constexpr std::uint64_t image_limit = std::uint64_t { 16 } << 30;
    static constexpr std::string_view too_large = "image too large";
    // Fails with gcore's output when it cannot attach or write the image.
    static std::expected<CoreImage, std::string> take(pid_t pid, std::filesystem::path const& dir);
    CoreImage(CoreImage&& other) noexcept;
    CoreImage& operator=(CoreImage&&) = delete;
    CoreImage(CoreImage const&) = delete;
    ~CoreImage();

    std::size_t size() const { return m_size; }
    // Every secret with at least one copy in the process's memory, with each copy; runs shorter than
    // `window` bytes (or than the whole piece when it is shorter) are not counted.
    std::vector<SecretFinding> find(std::vector<SoughtSecret> const& secrets, std::size_t window = 12) const;

private:
    CoreImage() = default;
    struct Segment {
        std::uint64_t offset, address, size;
    };
    struct Mapping {
        std::uint64_t start, end;
        std::string name;
    };
    // A thread's register notes (general, SSE and AVX state) in the image.
    struct Registers {
        std::uint64_t offset, size;
        std::uint32_t type;
        std::string thread;
    };
    void read_notes(std::uint64_t offset, std::uint64_t size, pid_t pid);
    std::string mapping_of(std::uint64_t address) const;
    std::uint64_t address_of(std::size_t offset) const;
    std::string registers_at(std::size_t offset) const;

    std::filesystem::path m_path;
    unsigned char const* m_bytes = nullptr;
    std::size_t m_size = 0;
    std::vector<Segment> m_segments;
    std::vector<Mapping> m_mappings;
    std::vector<Registers> m_registers;
};

// The data key and the password key of the vault in a data folder, unwrapped with its master password.
std::expected<std::vector<SoughtSecret>, std::string> vault_key_secrets(
    std::filesystem::path const& data_dir, std::string_view master);

// The pieces of a private-key text: for PEM and OpenSSH keys each line between the BEGIN and END
// lines that is not a header ("Proc-Type: …"), for PuTTY keys the lines after "Private-Lines:".
std::vector<std::string> private_key_pieces(std::string_view key_text);

// "name: 2 copies (longest 40 of 40) at 0x… [heap], …" per finding, one line each.
std::string describe(std::vector<SecretFinding> const& findings, std::vector<SoughtSecret> const& secrets);
