import { Activity, FolderTree, Search, Star } from "lucide-react";
import type { ReactNode } from "react";
import { HelpHint } from "../help/HelpHint";
import type { NavigatorSection } from "./navigatorRows";

const headers: Record<NavigatorSection, { title: string; help: string; icon: ReactNode }> = {
  active: {
    title: "Aktiv",
    icon: <Activity className="size-3.5" />,
    help: "Alle Verbindungen mit offener Sitzung. Ein Klick wechselt zur Sitzung, die anderen laufen weiter.",
  },
  favorites: {
    title: "Favoriten",
    icon: <Star className="size-3.5" />,
    help: "Als Favorit markierte Verbindungen – Rechtsklick auf eine Verbindung → „Zu Favoriten“.",
  },
  tree: {
    title: "Projekte",
    icon: <FolderTree className="size-3.5" />,
    help:
      "Alle Projekte mit Ordnern und Verbindungen. Doppelklick verbindet bzw. trennt eine " +
      "bestehende Sitzung, Rechtsklick zeigt alle Befehle, Ziehen verschiebt.",
  },
  search: {
    title: "Suchergebnisse",
    icon: <Search className="size-3.5" />,
    help: "Treffer aus Name, Host und Notizen aller Verbindungen. Esc im Filterfeld leert den Filter.",
  },
};

export function NavigatorSectionHeader({ section }: { section: NavigatorSection }) {
  const { title, help, icon } = headers[section];
  return (
    <div className="group flex h-7 items-center gap-1.5 px-2.5 text-[11px] font-semibold uppercase tracking-wider text-fg-subtle">
      {icon}
      <span>{title}</span>
      <span className="opacity-0 group-hover:opacity-100">
        <HelpHint text={help} topic="navigator" />
      </span>
    </div>
  );
}
