/*
 * Turns the outcome of settling an interrupted restore into a German message, or into no text when
 * nothing was settled.
 */
#include "backup/backup.h"

#include <fmt/format.h>

std::optional<std::string> restore_settlement_text(RestoreSettlement const& settlement)
{
    switch (settlement.settled) {
    case SettledRestore::None:
        return std::nullopt;
    case SettledRestore::Undone:
        return "Eine unterbrochene Wiederherstellung wurde beim Start rückgängig gemacht; die Daten sind "
               "wie vorher.";
    case SettledRestore::Finished:
        // Settling passes on a safety copy only if the journal named one and it proved to be the
        // restore's own.
        if (!settlement.safety_copy)
            return "Eine unterbrochene Wiederherstellung wurde beim Start abgeschlossen.";
        return fmt::format("Eine unterbrochene Wiederherstellung wurde beim Start abgeschlossen. Die Daten "
                           "von vorher liegen in {}.",
            settlement.safety_copy->string());
    }
    return std::nullopt;
}
