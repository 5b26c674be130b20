#pragma once

#include <optional>
#include <string>

// The one error of the core library. Db, Json and Io carry the underlying library's or system's own
// text; Crypto, NotFound and Invalid carry a text of ours; the other four carry nothing.
class CoreError {
public:
    enum class Kind {
        Db,
        Json,
        Io,
        VaultLocked,
        VaultNotInitialized,
        VaultAlreadyInitialized,
        WrongPassword,
        Crypto,
        NotFound,
        Invalid,
    };

    static CoreError db(std::string text) { return { Kind::Db, std::move(text) }; }
    static CoreError json(std::string text) { return { Kind::Json, std::move(text) }; }
    static CoreError io(std::string text) { return { Kind::Io, std::move(text) }; }
    static CoreError io_from_errno(int error_number);
    static CoreError vault_locked() { return { Kind::VaultLocked, {} }; }
    static CoreError vault_not_initialized() { return { Kind::VaultNotInitialized, {} }; }
    static CoreError vault_already_initialized() { return { Kind::VaultAlreadyInitialized, {} }; }
    static CoreError wrong_password() { return { Kind::WrongPassword, {} }; }
    static CoreError crypto(std::string text) { return { Kind::Crypto, std::move(text) }; }
    static CoreError not_found(std::string text) { return { Kind::NotFound, std::move(text) }; }
    static CoreError invalid(std::string text) { return { Kind::Invalid, std::move(text) }; }

    Kind kind() const { return m_kind; }
    // The payload text; empty for the four variants without one.
    std::string const& detail() const { return m_detail; }

    bool operator==(CoreError const&) const = default;

private:
    CoreError(Kind kind, std::string detail)
        : m_kind(kind)
        , m_detail(std::move(detail))
    {
    }

    Kind m_kind;
    std::string m_detail;
};

// The German display text the user sees.
std::string core_error_text(CoreError const& error);
// The diagnostic form: the variant name, then the quoted payload in parentheses where there is one.
std::string core_error_debug(CoreError const& error);
// The underlying database, JSON or I/O error; none for the other variants.
std::optional<std::string> core_error_source(CoreError const& error);
