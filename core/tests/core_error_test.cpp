/*
 * Pins down how a CoreError is rendered: the German text, the debug form and the optional source.
 * One table runs each listed factory through all three, and two short tests add escaping and the
 * errno factory.
 */
#include "error/core_error.h"

#include <gtest/gtest.h>

TEST(CoreError, DisplayDebugAndSourceOfEveryVariant)
{
    struct Case {
        CoreError error;
        char const* text;
        char const* debug;
        // True for the db, json and io rows alone; crypto carries a detail too but reports no
        // source.
        bool has_source;
    };
    Case const cases[] = {
        { CoreError::db("no such table: x"), "Datenbankfehler: no such table: x", "Db(\"no such table: x\")",
            true },
        { CoreError::json("EOF"), "Ungültige Daten: EOF", "Json(\"EOF\")", true },
        { CoreError::io("Permission denied (os error 13)"),
            "Ein-/Ausgabefehler: Permission denied (os error 13)", "Io(\"Permission denied (os error 13)\")",
            true },
        { CoreError::vault_locked(), "Der Tresor ist gesperrt.", "VaultLocked", false },
        { CoreError::vault_not_initialized(), "Der Tresor ist noch nicht eingerichtet.",
            "VaultNotInitialized", false },
        { CoreError::vault_already_initialized(), "Der Tresor ist bereits eingerichtet.",
            "VaultAlreadyInitialized", false },
        { CoreError::wrong_password(), "Falsches Master-Passwort.", "WrongPassword", false },
        { CoreError::crypto("bad tag"), "Verschlüsselungsfehler: bad tag", "Crypto(\"bad tag\")", false },
        { CoreError::not_found("Verbindung 0190a"), "Nicht gefunden: Verbindung 0190a",
            "NotFound(\"Verbindung 0190a\")", false },
        { CoreError::invalid("Der Ordner braucht einen Namen."), "Der Ordner braucht einen Namen.",
            "Invalid(\"Der Ordner braucht einen Namen.\")", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.debug);
        EXPECT_EQ(core_error_text(c.error), c.text);
        EXPECT_EQ(core_error_debug(c.error), c.debug);
        EXPECT_EQ(core_error_source(c.error).has_value(), c.has_source);
        // Rows without a source stop here, since dereferencing an empty optional is undefined.
        if (c.has_source) {
            EXPECT_EQ(*core_error_source(c.error), c.error.detail());
        }
    }
}

TEST(CoreError, DebugFormEscapesQuotes)
{
    // Quotes and line feed each come out as a backslash escape, so the debug form stays on one
    // line.
    EXPECT_EQ(core_error_debug(CoreError::invalid("a \"b\"\n")), "Invalid(\"a \\\"b\\\"\\n\")");
}

TEST(CoreError, IoFromErrnoCarriesTheErrorsGermanMeaning)
{
    // Errno 2 is ENOENT; the io prefix goes in front of the wording errno_text gives for it.
    EXPECT_EQ(core_error_text(CoreError::io_from_errno(2)),
        "Ein-/Ausgabefehler: Datei oder Ordner nicht gefunden (os error 2)");
}
