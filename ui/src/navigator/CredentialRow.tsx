import { ChevronRight, KeyRound } from "lucide-react";
import { AppCommands } from "../commands/appCommands";
import { cx } from "../components/ui/cx";
import { useTreeStore } from "../stores/treeStore";
import { credentialKeyColor, credentialTooltip } from "./credentialLook";
import type { NavigatorRow } from "./navigatorRows";
import { rowIndent, toggleRow } from "./NodeRow";

export interface CredentialRowProps {
  row: NavigatorRow;
  // The row that Tab reaches and the keyboard works on.
  current: boolean;
  focused: boolean;
  onFocusRow: (key: string) => void;
}

export function CredentialRow({ row, current, focused, onFocusRow }: CredentialRowProps) {
  const cred = row.cred;
  const credential = useTreeStore((s) =>
    cred?.type === "item" ? s.credentials.find((c) => c.id === cred.id) : undefined,
  );
  const isGroup = cred?.type === "folder";
  const click = () => {
    onFocusRow(row.key);
    if (cred?.type === "item") AppCommands.editCredential(cred.id);
    else toggleRow(row);
  };
  return (
    <div
      role="treeitem"
      aria-selected={false}
      aria-expanded={isGroup ? row.expanded : undefined}
      aria-level={row.depth + 1}
      data-row-key={row.key}
      tabIndex={current ? 0 : -1}
      title={credential ? credentialTooltip(credential) : undefined}
      onClick={click}
      style={{ paddingLeft: rowIndent(row) }}
      className={cx(
        "flex h-[30px] cursor-default items-center gap-1.5 pr-2 text-[13px] outline-none hover:bg-hover",
        focused && "ring-1 ring-inset ring-line-strong",
      )}
    >
      <span
        className={cx(
          "flex size-4 shrink-0 items-center justify-center text-fg-subtle",
          !isGroup && "invisible",
        )}
      >
        <ChevronRight
          className={cx("size-3.5 transition-transform", row.expanded && "rotate-90")}
        />
      </span>
      <KeyRound
        aria-hidden="true"
        className={cx(
          "size-[15px] shrink-0",
          credential ? credentialKeyColor(credential) : "text-fg-subtle",
        )}
      />
      <span className="min-w-0 truncate text-fg">{row.label}</span>
      {row.sub && <span className="min-w-0 truncate text-[11.5px] text-fg-subtle">{row.sub}</span>}
      <span className="flex-1" />
      {credential && !credential.hasSecret && (
        <span title="Ohne Passwort/Schlüssel" className="text-[11px] text-fg-subtle">
          leer
        </span>
      )}
    </div>
  );
}
