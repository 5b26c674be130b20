import { Plus, Star } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { brand } from "../../brand/brand";
import { AppCommands } from "../../commands/appCommands";
import { Button } from "../../components/ui/button";
import { useSessionStore } from "../../stores/sessionStore";
import { useTreeStore } from "../../stores/treeStore";
import { ConnectionCards } from "./ConnectionCards";

export function WelcomeView() {
  const favorites = useTreeStore(useShallow((s) => s.connections.filter((c) => c.favorite)));
  const hasRecent = useSessionStore((s) => s.recent.length > 0);
  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col items-center gap-6 px-8 py-12">
      <img src={brand.logo} alt={brand.name} draggable={false} className="w-[min(420px,70%)]" />
      <p className="text-[13.5px] text-fg-muted">
        Verbindung im Navigator auswählen – Doppelklick verbindet.
      </p>
      <div className="flex gap-2">
        <Button
          variant="primary"
          icon={<Plus className="size-4" />}
          onClick={() => AppCommands.newConnection()}
        >
          Neue Verbindung
        </Button>
        <Button onClick={AppCommands.newTenant}>Neues Projekt</Button>
      </div>
      {favorites.length > 0 && (
        <section className="w-full">
          <h2 className="mb-2.5 flex items-center gap-1.5 text-[12px] font-semibold uppercase tracking-wider text-fg-subtle">
            <Star aria-hidden="true" className="size-3.5" />
            Favoriten
          </h2>
          <ConnectionCards connections={favorites} />
        </section>
      )}
      {!hasRecent && favorites.length === 0 && (
        <p className="text-[12.5px] text-fg-subtle">
          Tipp: Mit Strg+K finden Sie jede Verbindung und jeden Befehl.
        </p>
      )}
    </div>
  );
}
