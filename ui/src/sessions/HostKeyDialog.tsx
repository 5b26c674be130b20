import { ShieldAlert, ShieldQuestion } from "lucide-react";
import { useEffect } from "react";
import { listenEvent } from "../bridge/events";
import { isDesktopApp } from "../bridge/shell";
import { Button } from "../components/ui/button";
import { DialogFrame } from "../components/ui/dialogFrame";
import { showHelp } from "../help/helpStore";
import { useHostKeyStore, type HostKeyPrompt } from "../stores/hostKeyStore";

// Subscribes until unmounted; a mount undone before the subscription landed removes it at once.
function listenHostKeyEvents(): () => void {
  let stopped = false;
  const stops: Array<() => void> = [];
  const keep = (stop: () => void) => (stopped ? stop() : stops.push(stop));
  void listenEvent<HostKeyPrompt>("ssh://hostkey", (e) =>
    useHostKeyStore.getState().ask(e.payload),
  ).then(keep);
  void listenEvent<{ sessionId: string }>("ssh://hostkey-done", (e) =>
    useHostKeyStore.getState().done(e.payload.sessionId),
  ).then(keep);
  return () => {
    stopped = true;
    stops.forEach((stop) => stop());
  };
}

export function HostKeyDialog({ listen = isDesktopApp }: { listen?: boolean }) {
  const prompt = useHostKeyStore((s) => s.queue[0]);
  useEffect(() => (listen ? listenHostKeyEvents() : undefined), [listen]);
  if (!prompt) return null;

  const answer = (accept: boolean) => useHostKeyStore.getState().answer(prompt, accept);
  const changed = prompt.changed;
  return (
    <DialogFrame
      // A new question is a new dialog, so its buttons are fresh.
      key={`${prompt.sessionId}|${prompt.host}|${prompt.port}|${prompt.fingerprint}`}
      open
      onOpenChange={(open) => open || answer(false)}
      width={500}
      icon={
        changed ? (
          <ShieldAlert className="size-[18px] text-danger" />
        ) : (
          <ShieldQuestion className="size-[18px]" />
        )
      }
      title={changed ? "Hostschlüssel hat sich geändert!" : "Unbekannter Hostschlüssel"}
      description={`${prompt.host}:${prompt.port}`}
      footer={
        <>
          <Button variant="ghost" onClick={() => answer(false)}>
            Abbrechen
          </Button>
          <Button variant={changed ? "danger" : "primary"} onClick={() => answer(true)}>
            {changed ? "Trotzdem vertrauen" : "Vertrauen & verbinden"}
          </Button>
        </>
      }
    >
      {changed ? (
        <p className="rounded-lg border border-danger/40 bg-danger-soft px-3 py-2 text-[12.5px] text-danger">
          Der Server meldet einen anderen Schlüssel als beim letzten Mal. Das kann eine
          Neuinstallation sein – oder ein Angriff (Man-in-the-Middle). Nur fortfahren, wenn die
          Änderung bekannt ist.
        </p>
      ) : (
        <p className="text-[12.5px] text-fg-muted">
          Zu diesem Server ist noch kein Schlüssel gespeichert. Bitte den Fingerabdruck prüfen,
          bevor Sie ihm vertrauen.
        </p>
      )}
      <div className="mt-3 rounded-lg bg-elevated px-3 py-2">
        <div className="text-[10.5px] uppercase tracking-wide text-fg-muted">{prompt.keyType}</div>
        <div className="select-text break-all font-mono text-[12.5px] text-fg">
          {prompt.fingerprint}
        </div>
      </div>
      <button
        type="button"
        className="mt-3 text-[12.5px] text-accent hover:underline"
        onClick={() => showHelp(changed ? "wie-hostschluessel" : "hostschluessel")}
      >
        {changed ? "Was soll ich jetzt tun?" : "Wie prüfe ich den Fingerabdruck?"}
      </button>
    </DialogFrame>
  );
}
