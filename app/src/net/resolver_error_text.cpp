/*
 * Translates host lookup failures into German through one table, searched by status code for a
 * local failure and by English wording for text that arrives as a message.
 */
#include "net/resolver_error_text.h"

#include "error/errno_text.h"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>
#include <netdb.h>
#include <string_view>

namespace {

struct ResolverText {
    int status;
    // glibc's own words, which a server on another machine sends when its lookup failed.
    std::string_view english;
    std::string_view german;
};

// The codes a lookup of a host name with a numeric port can end in.
constexpr ResolverText texts[] = {
    { EAI_NONAME, "Name or service not known", "Der Rechnername ist nicht bekannt" },
    { EAI_NODATA, "No address associated with hostname", "Zum Rechnernamen ist keine Adresse eingetragen" },
    { EAI_ADDRFAMILY, "Address family for hostname not supported",
        "Zum Rechnernamen ist keine Adresse der verlangten Art eingetragen" },
    { EAI_AGAIN, "Temporary failure in name resolution",
        "Die Namensauflösung ist vorübergehend gescheitert" },
    { EAI_FAIL, "Non-recoverable failure in name resolution",
        "Die Namensauflösung ist endgültig gescheitert" },
    { EAI_MEMORY, "Memory allocation failure", "Nicht genügend Arbeitsspeicher für die Namensauflösung" },
};

} // namespace

std::string resolver_error_text(int status, int error_number)
{
    // Handled before the table, which has no row for it: the cause lies in errno, not in the
    // status.
    if (status == EAI_SYSTEM)
        return errno_text(error_number);
    // Compares the status field alone, so EAI_AGAIN stops at the fourth row and gives its German
    // text.
    auto const found = std::ranges::find(texts, status, &ResolverText::status);
    if (found != std::end(texts))
        return std::string(found->german);
    // A code without a row still yields a reason, with its number kept in the text.
    return fmt::format("Die Namensauflösung ist gescheitert (Code {})", status);
}

std::optional<std::string> resolver_text_of_message(std::string_view english)
{
    // The whole text must match: other capitals, a prefix or a trailing full stop give nullopt.
    auto const found = std::ranges::find(texts, english, &ResolverText::english);
    if (found == std::end(texts))
        return std::nullopt;
    return std::string(found->german);
}
