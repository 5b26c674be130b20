import { Eye, EyeOff } from "lucide-react";
import { useState, type InputHTMLAttributes } from "react";
import { errorText } from "../bridge/errorText";
import { TextInput } from "../components/ui/textInput";
import { notify } from "../stores/toastStore";

// Ten bullets stand for a stored secret that is never loaded into the page.
export const storedSecretMask = "\u2022".repeat(10);

export interface SecretValue {
  text: string;
  touched: boolean;
}

export interface SecretInputProps extends Omit<
  InputHTMLAttributes<HTMLInputElement>,
  "value" | "onChange" | "type"
> {
  value: SecretValue;
  onChange: (value: SecretValue) => void;
  // A secret is stored for this field.
  stored: boolean;
  // Given: an eye button toggles plain display, and `load` fetches a stored secret on the first
  // reveal; `marksTouched` says whether revealed text counts as typed (a save then sends it).
  reveal?: {
    load?: () => Promise<string>;
    marksTouched: boolean;
  };
}

// The field shows the mask only while it holds nothing but the stored secret's stand-in.
function isMasked(value: SecretValue, stored: boolean): boolean {
  return stored && !value.touched && value.text === "";
}

export function SecretInput({
  value,
  onChange,
  stored,
  reveal,
  className,
  onFocus,
  ...props
}: SecretInputProps) {
  const [shown, setShown] = useState(false);
  const masked = isMasked(value, stored);

  const toggle = async () => {
    if (shown || !masked || !reveal?.load) {
      setShown(!shown);
      return;
    }
    try {
      const text = await reveal.load();
      onChange({ text, touched: reveal.marksTouched || value.touched });
      setShown(true);
    } catch (error) {
      notify.error(errorText(error));
    }
  };

  const input = (
    <TextInput
      type={shown && !masked ? "text" : "password"}
      value={masked ? storedSecretMask : value.text}
      onFocus={(event) => {
        // Only the stand-in is cleared; a revealed password stays as it is.
        if (masked) onChange({ text: "", touched: true });
        onFocus?.(event);
      }}
      onChange={(event) => onChange({ text: event.target.value, touched: true })}
      className={reveal ? `pr-9 ${className ?? ""}` : className}
      {...props}
    />
  );
  if (!reveal) return input;
  return (
    <div className="relative">
      {input}
      <button
        type="button"
        tabIndex={-1}
        aria-label={shown ? "Passwort verbergen" : "Passwort anzeigen"}
        onClick={toggle}
        className="absolute right-1 top-1 inline-flex size-6 items-center justify-center rounded-md text-fg-muted hover:bg-hover hover:text-fg"
      >
        {shown ? <EyeOff className="size-3.5" /> : <Eye className="size-3.5" />}
      </button>
    </div>
  );
}
