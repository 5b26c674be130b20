import {
  ChevronDown,
  ChevronRight,
  CircleAlert,
  CircleCheck,
  Download,
  Upload,
} from "lucide-react";
import { memo } from "react";
import { Button } from "../../components/ui/button";
import { cx } from "../../components/ui/cx";
import { formatBytes } from "../../files/formatBytes";
import { isActive, type TransferRecord } from "./transferRecords";

export interface TransferPanelProps {
  transfers: TransferRecord[];
  expanded: boolean;
  onToggle: () => void;
  onClearFinished: () => void;
  onCancel: (id: string) => void;
}

export function transferStatus(record: TransferRecord): string {
  switch (record.state) {
    case "preparing":
      return "wird vorbereitet…";
    case "running":
      return `${formatBytes(record.bytes)} von ${formatBytes(record.total)} · ${record.filesDone}/${record.filesTotal} Dateien`;
    case "done":
      return `${formatBytes(record.total)} · fertig`;
    case "cancelled":
      return "abgebrochen";
    case "error":
      return record.message ?? "Fehler";
  }
}

function StateIcon({ record }: { record: TransferRecord }) {
  if (record.state === "done") return <CircleCheck className="size-4 shrink-0 text-success" />;
  if (record.state === "error") return <CircleAlert className="size-4 shrink-0 text-danger" />;
  const Arrow = record.direction === "upload" ? Upload : Download;
  return <Arrow className="size-4 shrink-0 text-accent" />;
}

// A record object changes only with its own events, so memo re-renders only the changed row.
const TransferRow = memo(function TransferRow({
  record,
  onCancel,
}: {
  record: TransferRecord;
  onCancel: (id: string) => void;
}) {
  const running = isActive(record);
  const share = record.total > 0 ? Math.min(100, (record.bytes / record.total) * 100) : 0;
  return (
    <li className="flex items-center gap-2.5 px-3 py-1.5 text-[12.5px]" data-transfer={record.id}>
      <StateIcon record={record} />
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <div className="flex items-center gap-2">
          <span className="truncate text-fg">{record.label}</span>
          <span className="ml-auto shrink-0 text-[12px] text-fg-muted">
            {transferStatus(record)}
          </span>
        </div>
        {running && (
          <div className="h-1 overflow-hidden rounded-full bg-line">
            <div
              role="progressbar"
              aria-valuenow={Math.round(share)}
              className="h-full bg-accent"
              style={{ width: `${share}%` }}
            />
          </div>
        )}
      </div>
      {running && (
        <Button size="sm" variant="ghost" onClick={() => onCancel(record.id)}>
          Abbrechen
        </Button>
      )}
    </li>
  );
});

export function TransferPanel({
  transfers,
  expanded,
  onToggle,
  onClearFinished,
  onCancel,
}: TransferPanelProps) {
  if (transfers.length === 0) return null;
  const active = transfers.filter(isActive).length;
  const anyFinished = transfers.some((r) => !isActive(r));
  const Chevron = expanded ? ChevronDown : ChevronRight;
  return (
    <section className="shrink-0 rounded-lg bg-panel/60 shadow-[inset_0_0_0_1px_var(--color-line)]">
      <header className="flex h-8 items-center gap-2 px-2">
        <button
          type="button"
          className="flex items-center gap-1 text-[12.5px] font-semibold text-fg"
          aria-expanded={expanded}
          onClick={onToggle}
        >
          <Chevron className="size-3.5" />
          Übertragungen
        </button>
        {active > 0 && (
          <span className="rounded-full bg-accent-soft px-2 text-[11px] text-accent">
            {active} aktiv
          </span>
        )}
        {anyFinished && (
          <Button size="sm" variant="ghost" className="ml-auto" onClick={onClearFinished}>
            Erledigte entfernen
          </Button>
        )}
      </header>
      {expanded && (
        <ul className={cx("max-h-[160px] overflow-auto border-t border-line")}>
          {transfers.map((record) => (
            <TransferRow key={record.id} record={record} onCancel={onCancel} />
          ))}
        </ul>
      )}
    </section>
  );
}
