#include "ssh/ppk_key.h"

#include "secure/secret_bytes.h"
#include "secure/wiping_allocator.h"

#include <algorithm>
#include <argon2.h>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <optional>
#include <sodium.h>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view header = "PuTTY-User-Key-File-";
// Argon2 parameters come from the file: a forged one must not take the machine's memory or minutes.
constexpr std::uint64_t max_argon2_kib = 1024 * 1024;
constexpr std::uint64_t max_argon2_kib_passes = 4ull * 1024 * 1024;
constexpr std::uint32_t max_argon2_lanes = 64;

constexpr char const* damaged_text = "die PuTTY-Schlüsseldatei ist beschädigt";

std::unexpected<PpkError> unreadable(std::string text)
{
    return std::unexpected(PpkError { PpkFailure::Unreadable, std::move(text) });
}

std::unexpected<PpkError> damaged()
{
    return unreadable(damaged_text);
}

// The header lines in order, "Key: value" each, with the base64 lines of the two blobs joined.
struct PpkFile {
    int version = 0;
    std::string algorithm;
    std::string encryption;
    std::string comment;
    std::string public_base64;
    std::string private_base64;
    std::string key_derivation;
    std::string argon2_memory;
    std::string argon2_passes;
    std::string argon2_parallelism;
    std::string argon2_salt;
    std::string mac;
};

class LineReader {
public:
    explicit LineReader(std::string_view text)
        : m_rest(text)
    {
    }
    std::optional<std::string_view> next()
    {
        if (m_rest.empty())
            return std::nullopt;
        auto const end = m_rest.find('\n');
        auto line = m_rest.substr(0, end);
        m_rest.remove_prefix(end == std::string_view::npos ? m_rest.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        return line;
    }
    // "Key: value" with the given key, or none.
    std::optional<std::string> field(std::string_view key)
    {
        auto const line = next();
        if (!line || !line->starts_with(key) || line->substr(key.size()).substr(0, 2) != ": ")
            return std::nullopt;
        return std::string(line->substr(key.size() + 2));
    }

private:
    std::string_view m_rest;
};

std::optional<std::uint32_t> parse_number(std::string_view text)
{
    std::uint32_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

bool read_lines(LineReader& reader, std::string_view key, std::string& joined)
{
    auto const count_text = reader.field(key);
    if (!count_text)
        return false;
    auto const count = parse_number(*count_text);
    if (!count || *count > 4096)
        return false;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto const line = reader.next();
        if (!line)
            return false;
        joined.append(*line);
    }
    return true;
}

std::expected<PpkFile, PpkError> parse_file(std::string_view text)
{
    LineReader reader(text);
    auto const first = reader.next();
    if (!first || !first->starts_with(header))
        return damaged();
    auto const colon = first->find(": ", header.size());
    if (colon == std::string_view::npos)
        return damaged();
    auto const version = first->substr(header.size(), colon - header.size());
    PpkFile file;
    if (version == "2")
        file.version = 2;
    else if (version == "3")
        file.version = 3;
    else
        return unreadable(
            fmt::format("PuTTY-Schlüsseldateien der Version {} werden nicht unterstützt", version));
    file.algorithm = std::string(first->substr(colon + 2));

    auto encryption = reader.field("Encryption");
    auto comment = reader.field("Comment");
    if (!encryption || !comment || !read_lines(reader, "Public-Lines", file.public_base64))
        return damaged();
    file.encryption = std::move(*encryption);
    file.comment = std::move(*comment);
    if (file.version == 3 && file.encryption != "none") {
        auto derivation = reader.field("Key-Derivation");
        auto memory = reader.field("Argon2-Memory");
        auto passes = reader.field("Argon2-Passes");
        auto parallelism = reader.field("Argon2-Parallelism");
        auto salt = reader.field("Argon2-Salt");
        if (!derivation || !memory || !passes || !parallelism || !salt)
            return damaged();
        file.key_derivation = std::move(*derivation);
        file.argon2_memory = std::move(*memory);
        file.argon2_passes = std::move(*passes);
        file.argon2_parallelism = std::move(*parallelism);
        file.argon2_salt = std::move(*salt);
    }
    if (!read_lines(reader, "Private-Lines", file.private_base64))
        return damaged();
    auto mac = reader.field("Private-MAC");
    if (!mac)
        return damaged();
    file.mac = std::move(*mac);
    return file;
}

template <typename Out>
bool decode_base64(std::string_view text, Out& out)
{
    out.resize(text.size());
    std::size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
            sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return false;
    out.resize(length);
    return true;
}

template <typename Out>
bool decode_hex(std::string_view text, Out& out)
{
    out.resize(text.size() / 2 + 1);
    std::size_t length = 0;
    if (sodium_hex2bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr) != 0
        || length * 2 != text.size())
        return false;
    out.resize(length);
    return true;
}

void put_u32(auto& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_string(auto& out, std::span<std::uint8_t const> bytes)
{
    put_u32(out, static_cast<std::uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void put_string(auto& out, std::string_view text)
{
    put_string(out, std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()));
}

// Reads SSH wire strings out of a blob.
class WireReader {
public:
    explicit WireReader(std::span<std::uint8_t const> bytes)
        : m_rest(bytes)
    {
    }
    std::optional<std::span<std::uint8_t const>> string()
    {
        if (m_rest.size() < 4)
            return std::nullopt;
        std::size_t const length = (std::size_t { m_rest[0] } << 24) | (std::size_t { m_rest[1] } << 16)
            | (std::size_t { m_rest[2] } << 8) | m_rest[3];
        if (m_rest.size() - 4 < length)
            return std::nullopt;
        auto const value = m_rest.subspan(4, length);
        m_rest = m_rest.subspan(4 + length);
        return value;
    }
    std::optional<std::string_view> text()
    {
        auto const value = string();
        if (!value)
            return std::nullopt;
        return std::string_view(reinterpret_cast<char const*>(value->data()), value->size());
    }

private:
    std::span<std::uint8_t const> m_rest;
};

struct CipherKeys {
    SecretBytes key;
    SecretBytes iv;
    SecretBytes mac_key;
};

bool sha1_of(std::initializer_list<std::span<std::uint8_t const>> parts, std::uint8_t* out)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1)
        return false;
    for (auto const part : parts) {
        if (EVP_DigestUpdate(context.get(), part.data(), part.size()) != 1)
            return false;
    }
    return EVP_DigestFinal_ex(context.get(), out, nullptr) == 1;
}

std::span<std::uint8_t const> bytes_of(std::string_view text)
{
    return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
}

std::expected<CipherKeys, PpkError> version2_keys(std::string_view passphrase, bool encrypted)
{
    CipherKeys keys;
    if (encrypted) {
        SecretBytes both(40);
        constexpr std::array<std::uint8_t, 4> zero { 0, 0, 0, 0 };
        constexpr std::array<std::uint8_t, 4> one { 0, 0, 0, 1 };
        if (!sha1_of({ zero, bytes_of(passphrase) }, both.data())
            || !sha1_of({ one, bytes_of(passphrase) }, both.data() + 20))
            return damaged();
        keys.key.assign(both.begin(), both.begin() + 32);
        keys.iv.assign(16, 0);
    }
    keys.mac_key.resize(20);
    if (!sha1_of({ bytes_of("putty-private-key-file-mac-key"), bytes_of(encrypted ? passphrase : "") },
            keys.mac_key.data()))
        return damaged();
    return keys;
}

std::expected<CipherKeys, PpkError> version3_keys(PpkFile const& file, std::string_view passphrase)
{
    CipherKeys keys;
    if (file.encryption == "none")
        return keys;
    argon2_type type;
    if (file.key_derivation == "Argon2id")
        type = Argon2_id;
    else if (file.key_derivation == "Argon2i")
        type = Argon2_i;
    else if (file.key_derivation == "Argon2d")
        type = Argon2_d;
    else
        return unreadable(fmt::format("unbekannte Schlüsselableitung {}", file.key_derivation));
    auto const memory = parse_number(file.argon2_memory);
    auto const passes = parse_number(file.argon2_passes);
    auto const lanes = parse_number(file.argon2_parallelism);
    Bytes salt;
    if (!memory || !passes || !lanes || !decode_hex(file.argon2_salt, salt))
        return damaged();
    if (*memory > max_argon2_kib || std::uint64_t { *memory } * *passes > max_argon2_kib_passes
        || *lanes > max_argon2_lanes)
        return std::unexpected(PpkError { PpkFailure::TooCostly,
            "die Schlüsselableitung der Datei verlangt zu viel Speicher oder Rechenzeit" });

    SecretBytes derived(80);
    argon2_context context {};
    context.out = derived.data();
    context.outlen = static_cast<std::uint32_t>(derived.size());
    SecretBytes password(passphrase.begin(), passphrase.end());
    context.pwd = password.data();
    context.pwdlen = static_cast<std::uint32_t>(password.size());
    context.salt = salt.data();
    context.saltlen = static_cast<std::uint32_t>(salt.size());
    context.t_cost = *passes;
    context.m_cost = *memory;
    context.lanes = *lanes;
    context.threads = *lanes;
    context.version = ARGON2_VERSION_13;
    context.flags = ARGON2_DEFAULT_FLAGS;
    if (argon2_ctx(&context, type) != ARGON2_OK)
        return damaged();
    keys.key.assign(derived.begin(), derived.begin() + 32);
    keys.iv.assign(derived.begin() + 32, derived.begin() + 48);
    keys.mac_key.assign(derived.begin() + 48, derived.end());
    return keys;
}

bool decrypt_in_place(SecretBytes& blob, CipherKeys const& keys)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context
        || EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, keys.key.data(), keys.iv.data()) != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return false;
    SecretBytes plain(blob.size() + 16);
    int written = 0;
    int last = 0;
    if (EVP_DecryptUpdate(context.get(), plain.data(), &written, blob.data(), static_cast<int>(blob.size()))
            != 1
        || EVP_DecryptFinal_ex(context.get(), plain.data() + written, &last) != 1)
        return false;
    plain.resize(static_cast<std::size_t>(written + last));
    blob = std::move(plain);
    return true;
}

bool mac_matches(
    PpkFile const& file, Bytes const& public_blob, SecretBytes const& private_blob, CipherKeys const& keys)
{
    SecretBytes data;
    put_string(data, file.algorithm);
    put_string(data, file.encryption);
    put_string(data, file.comment);
    put_string(data, public_blob);
    put_string(data, private_blob);
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac {};
    unsigned int mac_length = 0;
    auto const* digest = file.version == 2 ? EVP_sha1() : EVP_sha256();
    // HMAC with an empty key still needs a non-null pointer.
    static constexpr std::uint8_t no_key = 0;
    if (!HMAC(digest, keys.mac_key.empty() ? &no_key : keys.mac_key.data(),
            static_cast<int>(keys.mac_key.size()), data.data(), data.size(), mac.data(), &mac_length))
        return false;
    Bytes expected;
    if (!decode_hex(file.mac, expected) || expected.size() != mac_length)
        return false;
    return CRYPTO_memcmp(expected.data(), mac.data(), mac_length) == 0;
}

bool is_ecdsa(std::string_view algorithm)
{
    return algorithm == "ecdsa-sha2-nistp256" || algorithm == "ecdsa-sha2-nistp384"
        || algorithm == "ecdsa-sha2-nistp521";
}

// The private section of an OpenSSH key (without check words, comment and padding), or none when the
// blobs do not hold a key of the algorithm.
std::optional<SecretBytes> openssh_private_fields(
    std::string_view algorithm, Bytes const& public_blob, SecretBytes const& private_blob)
{
    WireReader pub(public_blob);
    WireReader priv(private_blob);
    if (pub.text() != algorithm)
        return std::nullopt;
    SecretBytes out;
    put_string(out, algorithm);
    if (algorithm == "ssh-ed25519") {
        auto const public_key = pub.string();
        auto const secret = priv.string();
        if (!public_key || public_key->size() != 32 || !secret || secret->size() > 32)
            return std::nullopt;
        // The secret is a little-endian integer without its high zero bytes.
        SecretBytes seed(secret->begin(), secret->end());
        seed.resize(32, 0);
        put_string(out, *public_key);
        seed.insert(seed.end(), public_key->begin(), public_key->end());
        put_string(out, seed);
        return out;
    }
    if (algorithm == "ssh-rsa") {
        auto const e = pub.string();
        auto const n = pub.string();
        auto const d = priv.string();
        auto const p = priv.string();
        auto const q = priv.string();
        auto const iqmp = priv.string();
        if (!e || !n || !d || !p || !q || !iqmp)
            return std::nullopt;
        for (auto const field : { *n, *e, *d, *iqmp, *p, *q })
            put_string(out, field);
        return out;
    }
    if (is_ecdsa(algorithm)) {
        auto const curve = pub.string();
        auto const point = pub.string();
        auto const d = priv.string();
        if (!curve || !point || !d)
            return std::nullopt;
        for (auto const field : { *curve, *point, *d })
            put_string(out, field);
        return out;
    }
    return std::nullopt;
}

SecretString openssh_text(Bytes const& public_blob, SecretBytes const& fields, std::string_view comment)
{
    SecretBytes section;
    std::uint32_t check = 0;
    randombytes_buf(&check, sizeof check);
    put_u32(section, check);
    put_u32(section, check);
    section.insert(section.end(), fields.begin(), fields.end());
    put_string(section, comment);
    for (std::uint8_t pad = 1; section.size() % 8 != 0; ++pad)
        section.push_back(pad);

    SecretBytes blob;
    constexpr std::string_view magic { "openssh-key-v1\0", 15 };
    blob.insert(blob.end(), magic.begin(), magic.end());
    put_string(blob, "none");
    put_string(blob, "none");
    put_string(blob, "");
    put_u32(blob, 1);
    put_string(blob, public_blob);
    put_string(blob, section);

    std::vector<char, WipingAllocator<char>> base64(
        sodium_base64_ENCODED_LEN(blob.size(), sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(base64.data(), base64.size(), blob.data(), blob.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string_view const encoded(base64.data(), std::strlen(base64.data()));
    std::vector<char, WipingAllocator<char>> text;
    auto const append = [&](std::string_view part) { text.insert(text.end(), part.begin(), part.end()); };
    append("-----BEGIN OPENSSH PRIVATE KEY-----\n");
    for (std::size_t at = 0; at < encoded.size(); at += 70) {
        append(encoded.substr(at, 70));
        append("\n");
    }
    append("-----END OPENSSH PRIVATE KEY-----\n");
    return SecretString(std::string_view(text.data(), text.size()));
}

} // namespace

bool is_ppk_text(std::string_view text)
{
    return text.starts_with(header);
}

std::expected<SecretString, PpkError> ppk_to_openssh(std::string_view text, std::string_view passphrase)
{
    auto const file = parse_file(text);
    if (!file)
        return std::unexpected(file.error());
    bool const encrypted = file->encryption != "none";
    if (encrypted && passphrase.empty())
        return std::unexpected(PpkError { PpkFailure::Encrypted, {} });
    if (encrypted && file->encryption != "aes256-cbc")
        return unreadable(fmt::format("unbekannte Verschlüsselung {}", file->encryption));
    if (file->algorithm != "ssh-ed25519" && file->algorithm != "ssh-rsa" && !is_ecdsa(file->algorithm))
        return unreadable(fmt::format("unbekannter Schlüsseltyp {}", file->algorithm));

    Bytes public_blob;
    SecretBytes private_blob;
    if (!decode_base64(file->public_base64, public_blob)
        || !decode_base64(file->private_base64, private_blob))
        return damaged();
    auto const keys
        = file->version == 2 ? version2_keys(passphrase, encrypted) : version3_keys(*file, passphrase);
    if (!keys)
        return std::unexpected(keys.error());
    if (encrypted
        && (private_blob.empty() || private_blob.size() % 16 != 0 || !decrypt_in_place(private_blob, *keys)))
        return damaged();
    if (!mac_matches(*file, public_blob, private_blob, *keys)) {
        if (encrypted)
            return std::unexpected(PpkError { PpkFailure::WrongPassphrase, {} });
        return unreadable("die Prüfsumme der PuTTY-Schlüsseldatei stimmt nicht");
    }
    auto const fields = openssh_private_fields(file->algorithm, public_blob, private_blob);
    if (!fields)
        return damaged();
    return openssh_text(public_blob, *fields, file->comment);
}
