import { Button } from "../components/ui/button";

export interface EditorFooterProps {
  formId: string;
  onCancel: () => void;
  canSave: boolean;
}

// The footer lies outside the form's element, so the button names the form it submits.
export function EditorFooter({ formId, onCancel, canSave }: EditorFooterProps) {
  return (
    <>
      <Button variant="ghost" onClick={onCancel}>
        Abbrechen
      </Button>
      <Button variant="primary" type="submit" form={formId} disabled={!canSave}>
        Speichern
      </Button>
    </>
  );
}
