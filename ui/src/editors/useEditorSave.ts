import { useState, type FormEvent } from "react";
import { errorText } from "../bridge/errorText";
import { notify } from "../stores/toastStore";

// The submit of an editor form: one save at a time; a failure shows its text and lets the user try
// again, a success leaves `saving` set because the dialog closes or hands the record on.
export function useEditorSave() {
  const [saving, setSaving] = useState(false);
  const submit = (canSave: boolean, action: () => Promise<void>) => async (event: FormEvent) => {
    event.preventDefault();
    if (!canSave) return;
    setSaving(true);
    try {
      await action();
    } catch (error) {
      notify.error(errorText(error));
      setSaving(false);
    }
  };
  return { saving, submit };
}
