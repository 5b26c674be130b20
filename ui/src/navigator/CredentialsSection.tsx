import { ChevronRight, KeyRound, Plus } from "lucide-react";
import { useMemo } from "react";
import { AppCommands } from "../commands/appCommands";
import { ContextMenu } from "../components/ui/menu";
import { cx } from "../components/ui/cx";
import { IconButton } from "../components/ui/iconButton";
import { HelpHint } from "../help/HelpHint";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import { credentialKeyColor, credentialTooltip } from "./credentialLook";
import { credentialsSectionList, globalCredentialCount } from "./credentialsSectionList";
import { credentialMenuEntries } from "./navigatorMenus";
import { credentialsSectionKey, isCredentialsSectionOpen } from "./navigatorRows";

const sectionHelp =
  "Gespeicherte Zugangsdaten – global oder für ein Projekt. Ein Klick öffnet sie zum Bearbeiten; " +
  "„leer“ heißt: ohne Passwort bzw. Schlüssel.";

export function CredentialsSection() {
  const credentials = useTreeStore((s) => s.credentials);
  const tenants = useTreeStore((s) => s.tenants);
  const filter = useUiStore((s) => s.filter);
  const open = useUiStore((s) => isCredentialsSectionOpen(s.expanded));
  const listed = useMemo(
    () => credentialsSectionList(credentials, tenants, filter),
    [credentials, tenants, filter],
  );
  const filtered = filter.trim() !== "";
  if (filtered && listed.length === 0) return null;
  const projectName = (tenantId: string | null) =>
    tenantId === null ? "Global" : (tenants.find((t) => t.id === tenantId)?.name ?? "");
  const ui = useUiStore.getState();

  return (
    <div className="pb-1">
      <div className="group flex h-7 items-center gap-1 pl-1.5 pr-2">
        <button
          type="button"
          onClick={() => ui.toggleExpanded(credentialsSectionKey, !open)}
          className="flex min-w-0 flex-1 items-center gap-1 text-[11px] font-semibold uppercase tracking-wider text-fg-subtle hover:text-fg-muted"
        >
          <ChevronRight className={cx("size-3.5 transition-transform", open && "rotate-90")} />
          <span>{`Credentials (${globalCredentialCount(credentials)})`}</span>
        </button>
        <span className="flex items-center gap-0.5 opacity-0 group-hover:opacity-100">
          <HelpHint text={sectionHelp} topic="credentials" />
          <IconButton
            size="sm"
            label="Neue Credentials (global)"
            icon={<Plus className="size-3.5" />}
            onClick={() => AppCommands.newCredential(null)}
          />
        </span>
      </div>
      {open &&
        listed.map((credential) => (
          <ContextMenu
            key={credential.id}
            entries={credentialMenuEntries(credential.id)}
            onOpenChange={(o) => (o ? ui.popupOpened() : ui.popupClosed())}
          >
            <div
              title={credentialTooltip(credential)}
              onClick={() => AppCommands.editCredential(credential.id)}
              className="flex h-[30px] cursor-default items-center gap-1.5 pl-[26px] pr-2 text-[13px] hover:bg-hover"
            >
              <KeyRound
                aria-hidden="true"
                className={cx("size-[15px] shrink-0", credentialKeyColor(credential))}
              />
              <span className="min-w-0 truncate text-fg">{credential.name}</span>
              <span className="min-w-0 truncate text-[11.5px] text-fg-subtle">
                {projectName(credential.tenantId)}
              </span>
              <span className="flex-1" />
              {!credential.hasSecret && (
                <span title="Ohne Passwort/Schlüssel" className="text-[11px] text-fg-subtle">
                  leer
                </span>
              )}
            </div>
          </ContextMenu>
        ))}
      {open && !filtered && listed.length === 0 && (
        <button
          type="button"
          onClick={() => AppCommands.newCredential(null)}
          className="ml-[26px] h-7 text-[12.5px] text-accent hover:underline"
        >
          Erste Credentials anlegen
        </button>
      )}
    </div>
  );
}
