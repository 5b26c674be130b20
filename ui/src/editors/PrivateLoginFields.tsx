import { BackendApi } from "../bridge/backendApi";
import { Field } from "../components/ui/field";
import { TextInput } from "../components/ui/textInput";
import { HelpHint } from "../help/HelpHint";
import { SecretInput } from "./SecretInput";
import type { PrivateLoginState } from "./privateLogin";

export interface PrivateLoginFieldsProps {
  value: PrivateLoginState;
  onChange: (value: PrivateLoginState) => void;
  helpTopic: string;
}

export function PrivateLoginFields({ value, onChange, helpTopic }: PrivateLoginFieldsProps) {
  const { privateId } = value;
  return (
    <div className="grid grid-cols-2 gap-3">
      <Field
        label="Benutzername"
        help={
          <HelpHint
            text="Gilt nur für diese Verbindung. Windows-Domänen als DOMÄNE\benutzer oder benutzer@domäne."
            topic={helpTopic}
          />
        }
      >
        <TextInput
          autoComplete="off"
          value={value.username}
          onChange={(e) => onChange({ ...value, username: e.target.value })}
        />
      </Field>
      <Field
        label="Passwort"
        hint={
          value.hasSecret && !value.touched
            ? "Gespeichert – leer lassen, um es beizubehalten."
            : undefined
        }
        help={
          <HelpHint
            text="Wird verschlüsselt im Tresor gespeichert und gilt nur für diese Verbindung."
            topic={helpTopic}
          />
        }
      >
        <SecretInput
          autoComplete="new-password"
          value={{ text: value.password, touched: value.touched }}
          stored={value.hasSecret}
          onChange={(secret) =>
            onChange({ ...value, password: secret.text, touched: secret.touched })
          }
          reveal={{
            load: privateId === null ? undefined : () => BackendApi.credentialReveal(privateId),
            marksTouched: true,
          }}
        />
      </Field>
    </div>
  );
}
