import { FolderPlus, Plus, Search, X } from "lucide-react";
import { AppCommands } from "../commands/appCommands";
import { IconButton } from "../components/ui/iconButton";
import { DropdownMenu } from "../components/ui/menu";
import { useUiStore } from "../stores/uiStore";
import { newConnectionSubmenu } from "./navigatorMenus";

export function NavigatorFilterBar() {
  const filter = useUiStore((s) => s.filter);
  const setFilter = useUiStore((s) => s.setFilter);
  return (
    <div className="flex h-11 shrink-0 items-center gap-1.5 border-b border-line px-2">
      <label className="flex h-7 min-w-0 flex-1 items-center gap-1.5 rounded-md bg-app/70 px-2 shadow-[inset_0_0_0_1px_var(--color-line)] focus-within:shadow-[inset_0_0_0_1px_var(--color-accent)]">
        <Search aria-hidden="true" className="size-3.5 shrink-0 text-fg-subtle" />
        <input
          type="text"
          value={filter}
          placeholder="Filtern…"
          aria-label="Filtern…"
          spellCheck={false}
          onChange={(e) => setFilter(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Escape") setFilter("");
            // Into the results, where Enter and the arrows work as in the tree.
            else if (e.key === "ArrowDown") useUiStore.getState().focusNavigator("first");
            else return;
            e.preventDefault();
          }}
          className="min-w-0 flex-1 bg-transparent text-[12.5px] text-fg outline-none placeholder:text-fg-subtle"
        />
        {filter !== "" && (
          <IconButton
            size="sm"
            label="Filter leeren"
            icon={<X className="size-3" />}
            onClick={() => setFilter("")}
          />
        )}
      </label>
      <DropdownMenu
        align="end"
        trigger={<IconButton label="Neu…" icon={<Plus className="size-4" />} />}
        entries={[
          newConnectionSubmenu(null),
          {
            type: "item",
            label: "Neuer Ordner…",
            icon: <FolderPlus />,
            onSelect: () => AppCommands.newFolder(),
          },
          {
            type: "item",
            label: "Neues Projekt…",
            icon: <Plus />,
            onSelect: AppCommands.newTenant,
          },
        ]}
      />
    </div>
  );
}
