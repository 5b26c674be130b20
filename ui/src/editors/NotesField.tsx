import { Field } from "../components/ui/field";
import { TextArea } from "../components/ui/textArea";
import { HelpHint } from "../help/HelpHint";

export interface NotesFieldProps {
  help: string;
  value: string;
  onChange: (notes: string) => void;
}

// The free-text notes of a record; they are stored in the clear, which each help text says.
export function NotesField({ help, value, onChange }: NotesFieldProps) {
  return (
    <Field label="Notizen" help={<HelpHint text={help} topic="faq-notizen" />}>
      <TextArea value={value} onChange={(e) => onChange(e.target.value)} />
    </Field>
  );
}
