import { LockKeyhole, MonitorCheck, ShieldCheck } from "lucide-react";
import { useCallback, useEffect, useState, type FormEvent } from "react";
import { useShallow } from "zustand/react/shallow";
import { BackendApi } from "../bridge/backendApi";
import { errorText } from "../bridge/errorText";
import { brand } from "../brand/brand";
import { Button } from "../components/ui/button";
import { Field } from "../components/ui/field";
import { TextInput } from "../components/ui/textInput";
import { HelpHint } from "../help/HelpHint";
import { RestoreDialog } from "../backup/RestoreDialog";
import { useVaultStore } from "../stores/vaultStore";
import { isLongEnoughPassword } from "./passwordRule";

// Fills the work area while the vault is not set up or locked.
export function VaultScreen() {
  const { initialized, remembered, manuallyLocked, statusError } = useVaultStore(
    useShallow((s) => ({
      initialized: s.initialized,
      remembered: s.remembered,
      manuallyLocked: s.manuallyLocked,
      statusError: s.statusError,
    })),
  );
  const [password, setPassword] = useState("");
  const [repeat, setRepeat] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [restoring, setRestoring] = useState(false);

  const unlocked = async () => {
    const vault = useVaultStore.getState();
    vault.setManuallyLocked(false);
    setPassword("");
    setRepeat("");
    await vault.refresh();
  };

  const unlockRemembered = useCallback(async () => {
    setError("");
    setBusy(true);
    try {
      if (await BackendApi.vaultUnlockRemembered()) {
        useVaultStore.getState().setManuallyLocked(false);
        await useVaultStore.getState().refresh();
      } else {
        setError(
          "Entsperren mit der Desktop-Anmeldung ist nicht möglich – bitte Master-Passwort eingeben.",
        );
      }
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  }, []);

  useEffect(() => {
    if (initialized && remembered && !manuallyLocked) void unlockRemembered();
  }, [initialized, remembered, manuallyLocked, unlockRemembered]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || password === "") return;
    setError("");
    if (!initialized) {
      if (!isLongEnoughPassword(password)) return setError("Mindestens 8 Zeichen.");
      if (password !== repeat) return setError("Die Passwörter stimmen nicht überein.");
    }
    setBusy(true);
    try {
      // The screen never remembers the key; that is switched on in the settings.
      await (initialized
        ? BackendApi.vaultUnlock(password, false)
        : BackendApi.vaultSetup(password, false));
      await unlocked();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="relative flex h-full w-full items-center justify-center overflow-hidden bg-app">
      <div className="relative w-[380px]">
        <div
          aria-hidden="true"
          className="pointer-events-none absolute left-1/2 top-[-160px] size-[640px] -translate-x-1/2 rounded-full bg-accent opacity-10 blur-[120px]"
        />
        <form
          onSubmit={submit}
          className="relative flex animate-pop-in flex-col gap-4 rounded-2xl bg-surface-2/90 p-7 shadow-dialog backdrop-blur-xl"
        >
          <img src={brand.icon} alt="" className="size-12" draggable={false} />
          <div className="flex flex-col gap-1">
            <h1 className="text-[17px] font-semibold text-fg">
              {initialized ? "Tresor entsperren" : "Tresor einrichten"}
            </h1>
            <p className="text-[12.5px] text-fg-muted">
              {initialized
                ? "Master-Passwort eingeben, um fortzufahren."
                : "Das Master-Passwort verschlüsselt alle gespeicherten Credentials."}
            </p>
          </div>
          <Field
            label="Master-Passwort"
            help={
              <HelpHint
                text="Schließt den Tresor mit allen gespeicherten Passwörtern und Schlüsseln auf. Es wird nirgends gespeichert und lässt sich nicht zurücksetzen."
                topic="tresor"
              />
            }
          >
            <TextInput
              type="password"
              autoFocus
              autoComplete="current-password"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </Field>
          {!initialized && (
            <Field
              label="Wiederholen"
              hint="Ohne dieses Passwort sind die Credentials nicht wiederherstellbar."
            >
              <TextInput
                type="password"
                autoComplete="new-password"
                value={repeat}
                onChange={(e) => setRepeat(e.target.value)}
              />
            </Field>
          )}
          {(error || statusError) && (
            <p
              role="alert"
              className="rounded-lg bg-danger-soft px-3 py-2 text-[12.5px] text-danger"
            >
              {error || statusError}
            </p>
          )}
          <Button
            type="submit"
            variant="primary"
            disabled={busy || password === ""}
            icon={
              initialized ? <LockKeyhole className="size-4" /> : <ShieldCheck className="size-4" />
            }
          >
            {initialized ? "Entsperren" : "Tresor anlegen"}
          </Button>
          {initialized && remembered && (
            <Button
              disabled={busy}
              icon={<MonitorCheck className="size-4" />}
              onClick={() => void unlockRemembered()}
            >
              Mit der Desktop-Anmeldung entsperren
            </Button>
          )}
          {!initialized && (
            <button
              type="button"
              className="self-center text-[12px] text-accent underline-offset-2 hover:underline"
              onClick={() => setRestoring(true)}
            >
              Stattdessen Daten aus einer Sicherung übernehmen…
            </button>
          )}
        </form>
      </div>
      {/* No dialog host is mounted on this screen: the dialog is rendered here. */}
      {restoring && <RestoreDialog onClose={() => setRestoring(false)} />}
    </div>
  );
}
