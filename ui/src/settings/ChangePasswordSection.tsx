import { useState, type FormEvent } from "react";
import { BackendApi } from "../bridge/backendApi";
import { errorText } from "../bridge/errorText";
import { Button } from "../components/ui/button";
import { Field } from "../components/ui/field";
import { TextInput } from "../components/ui/textInput";
import { notify } from "../stores/toastStore";
import { isLongEnoughPassword } from "../vault/passwordRule";

export function ChangePasswordSection() {
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [repeat, setRepeat] = useState("");
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || current === "" || next === "") return;
    if (!isLongEnoughPassword(next))
      return notify.error("Das neue Master-Passwort muss mindestens 8 Zeichen haben.");
    if (next !== repeat) return notify.error("Die neuen Passwörter stimmen nicht überein.");
    setBusy(true);
    try {
      await BackendApi.vaultChangePassword(current, next);
      notify.success("Master-Passwort geändert.");
      setCurrent("");
      setNext("");
      setRepeat("");
    } catch (error) {
      notify.error(errorText(error));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form onSubmit={submit} className="flex flex-col gap-3">
      <Field label="Aktuelles Passwort">
        <TextInput
          type="password"
          autoComplete="current-password"
          value={current}
          onChange={(e) => setCurrent(e.target.value)}
        />
      </Field>
      <div className="grid grid-cols-2 gap-3">
        <Field label="Neues Passwort">
          <TextInput
            type="password"
            autoComplete="new-password"
            value={next}
            onChange={(e) => setNext(e.target.value)}
          />
        </Field>
        <Field label="Wiederholen">
          <TextInput
            type="password"
            autoComplete="new-password"
            value={repeat}
            onChange={(e) => setRepeat(e.target.value)}
          />
        </Field>
      </div>
      <div>
        <Button type="submit" variant="primary" disabled={busy || current === "" || next === ""}>
          Passwort ändern
        </Button>
      </div>
    </form>
  );
}
