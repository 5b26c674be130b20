import { AlertTriangle, FileText, FolderTree, Import, KeyRound } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { brand } from "../brand/brand";
import { errorText } from "../bridge/errorText";
import { onWebviewDrop } from "../bridge/fileDrop";
import { invokeCommand } from "../bridge/invokeCommand";
import { isDesktopApp } from "../bridge/shell";
import { Button } from "../components/ui/button";
import { DialogFrame } from "../components/ui/dialogFrame";
import { Field } from "../components/ui/field";
import { SelectBox } from "../components/ui/selectBox";
import { Spinner } from "../components/ui/spinner";
import { LocalFilePicker } from "../files/LocalFilePicker";
import { ProtocolIcon } from "../components/ProtocolIcon";
import { HelpHint } from "../help/HelpHint";
import { protocolLabel } from "../lib/protocols";
import { notify } from "../stores/toastStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import { protocols, type Protocol } from "../types/records";
import {
  connectionTotal,
  credentialHint,
  credentialOptions,
  firstRoyalDocument,
  fromDocument,
  isRoyalDocument,
  newProject,
  skippedText,
  successText,
  type ImportPreview,
  type ImportResult,
} from "./importRules";

function Tile({ icon, label, count }: { icon: ReactNode; label: string; count: number }) {
  return (
    <div className="flex items-center gap-2.5 rounded-lg bg-app/60 px-3 py-2 shadow-[inset_0_0_0_1px_var(--color-line)]">
      {icon}
      <span className="min-w-0 flex-1 truncate text-[12.5px] text-fg-muted">{label}</span>
      <span className="text-[13px] font-semibold tabular-nums text-fg">{count}</span>
    </div>
  );
}

const isProtocol = (key: string): key is Protocol => (protocols as readonly string[]).includes(key);

export function ImportDialog() {
  const closeDialog = useUiStore((s) => s.closeDialog);
  const tenants = useTreeStore((s) => s.tenants);
  const credentials = useTreeStore((s) => s.credentials);
  const [credentialChoice, setCredentialChoice] = useState(fromDocument);
  const [path, setPath] = useState<string | null>(null);
  const [preview, setPreview] = useState<ImportPreview | null>(null);
  const [target, setTarget] = useState(newProject);
  const [busy, setBusy] = useState(false);
  // The path whose preview may still land: a slower reply for an earlier pick is dropped.
  const current = useRef<string | null>(null);

  const loadPreview = async (next: string) => {
    current.current = next;
    setPath(next);
    setPreview(null);
    setBusy(true);
    try {
      const reply = await invokeCommand<ImportPreview>("import_royalts_preview", { path: next });
      if (current.current === next) setPreview(reply);
    } catch (error) {
      if (current.current !== next) return;
      notify.error(errorText(error));
      current.current = null;
      setPath(null);
    } finally {
      if (current.current === next || current.current === null) setBusy(false);
    }
  };
  const load = useRef(loadPreview);
  load.current = loadPreview;

  useEffect(() => {
    if (!isDesktopApp) return;
    return onWebviewDrop((drop) => {
      if (drop.type !== "drop") return;
      const document = firstRoyalDocument(drop.paths);
      if (document) void load.current(document);
      else notify.error("Bitte eine .rtsz- oder .rtsx-Datei ablegen.");
    });
  }, []);

  const total = connectionTotal(preview);

  const startImport = async () => {
    if (!path) return;
    setBusy(true);
    try {
      const result = await invokeCommand<ImportResult>("import_royalts_apply", {
        path,
        tenantId: target === newProject ? null : target,
        credentialId: credentialChoice === fromDocument ? null : credentialChoice,
      });
      await useTreeStore.getState().load();
      const ui = useUiStore.getState();
      ui.toggleExpanded(result.tenantId, true);
      ui.select({ kind: "tenant", id: result.tenantId });
      closeDialog();
      notify.success(successText(result));
      const skipped = skippedText(result.skipped);
      if (skipped) notify.info(skipped);
    } catch (error) {
      notify.error(errorText(error));
    } finally {
      setBusy(false);
    }
  };

  const clearFile = () => {
    current.current = null;
    setPreview(null);
    setPath(null);
  };

  const targetOptions = [
    { value: newProject, label: `Neues Projekt „${preview?.documentName ?? ""}“` },
    ...tenants.map((t) => ({ value: t.id, label: `In bestehendes Projekt: ${t.name}` })),
  ];

  return (
    <DialogFrame
      open
      onOpenChange={(open) => open || closeDialog()}
      width={640}
      icon={<Import className="size-[18px]" />}
      title="Aus Royal TS importieren"
      description="Royal-TS-Dokument (.rtsz oder .rtsx) auswählen oder aus dem Dateimanager hierher ziehen."
      footer={
        <>
          <Button variant="ghost" onClick={closeDialog}>
            Abbrechen
          </Button>
          <Button
            variant="primary"
            disabled={!preview || busy || total === 0}
            icon={busy ? <Spinner /> : undefined}
            onClick={() => void startImport()}
          >
            {total > 0 ? `${total} Verbindungen importieren` : "Importieren"}
          </Button>
        </>
      }
    >
      {!preview ? (
        <LocalFilePicker
          mode="file"
          accept={isRoyalDocument}
          onPick={(picked) => void loadPreview(picked)}
          busy={busy}
          emptyText="Keine Royal-TS-Dokumente in diesem Ordner."
        />
      ) : (
        <div className="flex flex-col gap-4">
          <div className="flex items-center gap-3 rounded-lg bg-app/60 px-3 py-2.5 shadow-[inset_0_0_0_1px_var(--color-line)]">
            <FileText className="size-5 shrink-0 text-accent" />
            <div className="min-w-0 flex-1">
              <div className="truncate text-[13px] font-semibold text-fg">
                {preview.documentName}
              </div>
              <div className="truncate text-[11.5px] text-fg-subtle">{path}</div>
            </div>
            <Button size="sm" onClick={clearFile}>
              Andere Datei
            </Button>
          </div>

          <div className="grid grid-cols-3 gap-2">
            {Object.entries(preview.connections).map(([key, count]) => (
              <Tile
                key={key}
                icon={isProtocol(key) ? <ProtocolIcon protocol={key} /> : null}
                label={isProtocol(key) ? protocolLabel[key] : key}
                count={count ?? 0}
              />
            ))}
            <Tile
              icon={<FolderTree className="size-[15px] text-fg-muted" />}
              label="Ordner"
              count={preview.folders}
            />
            <Tile
              icon={<KeyRound className="size-[15px] text-fg-muted" />}
              label="Credentials"
              count={preview.credentials}
            />
          </div>

          {(preview.passwordsMissing > 0 || preview.unsupported.length > 0) && (
            <div
              role="note"
              className="flex gap-2.5 rounded-lg bg-warn/10 shadow-[inset_0_0_0_1px_var(--color-warn)] px-3 py-2.5 text-[12.5px] text-fg"
            >
              <AlertTriangle className="mt-0.5 size-4 shrink-0 text-warn" />
              <div className="flex flex-col gap-1.5">
                {preview.passwordsMissing > 0 && (
                  <p>
                    {
                      "Royal TS speichert Passwörter verschlüsselt – übernommen werden Benutzernamen, aber keine Passwörter. "
                    }
                    {brand.short}
                    {" fragt beim ersten Verbinden danach und kann sie im Tresor speichern."}
                  </p>
                )}
                {preview.unsupported.length > 0 && (
                  <p>{`Nicht unterstützt und übersprungen: ${preview.unsupported.join(", ")}`}</p>
                )}
              </div>
            </div>
          )}

          <Field
            label="Credentials"
            help={
              <HelpHint
                topic="import"
                text="„Aus Royal TS übernehmen“ nimmt die Benutzernamen und fragt das Passwort beim ersten Verbinden. „Für alle: …“ weist vorhandene Credentials allen Verbindungen ohne eigene Angaben zu."
              />
            }
            hint={credentialHint(credentialChoice, credentials)}
          >
            <SelectBox
              value={credentialChoice}
              onValueChange={setCredentialChoice}
              options={credentialOptions(credentials)}
            />
          </Field>

          <Field
            label="Ziel"
            help={
              <HelpHint
                topic="import"
                text="Neues Projekt mit dem Namen des Royal-TS-Dokuments oder ein bestehendes Projekt, in das die Ordner übernommen werden."
              />
            }
          >
            <SelectBox value={target} onValueChange={setTarget} options={targetOptions} />
          </Field>
        </div>
      )}
    </DialogFrame>
  );
}
