import { useId, useState } from "react";
import { Field } from "../components/ui/field";
import { SelectBox } from "../components/ui/selectBox";
import { SwitchField } from "../components/ui/switchField";
import { TextInput } from "../components/ui/textInput";
import { ProtocolIcon } from "../components/ProtocolIcon";
import { HelpHint } from "../help/HelpHint";
import { protocolHelpTopic } from "../lib/protocols";
import type { SettingField as SchemaField } from "../lib/settingsSchema";
import { settingValue } from "../lib/settingsSchema";
import { useTreeStore } from "../stores/treeStore";
import type { Connection } from "../types/records";
import { CredentialSelect } from "./CredentialSelect";
import { numberFromInput } from "./numberBounds";

export interface SettingFieldProps {
  field: SchemaField;
  connection: Connection;
  onChange: (key: string, value: unknown) => void;
  // The text of a value outside the field's bounds.
  error?: string | null;
}

const noConnection = "__none";

function NumberSetting({
  field,
  value,
  errorId,
  onChange,
}: {
  field: SchemaField;
  value: unknown;
  errorId?: string;
  onChange: (value: number) => void;
}) {
  // Kept as typed, so that clearing the field to type anew does not snap back to the default.
  const [text, setText] = useState(() =>
    value === null || value === undefined || Number.isNaN(value) ? "" : String(value),
  );
  return (
    <TextInput
      type="number"
      min={field.min}
      max={field.max}
      className="w-40"
      value={text}
      aria-invalid={errorId !== undefined}
      aria-describedby={errorId}
      onChange={(e) => {
        setText(e.target.value);
        onChange(numberFromInput(e.target) ?? Number(field.default));
      }}
    />
  );
}

function ConnectionSetting({
  field,
  connection,
  value,
  onChange,
}: {
  field: SchemaField;
  connection: Connection;
  value: unknown;
  onChange: (value: string) => void;
}) {
  const connections = useTreeStore((s) => s.connections);
  const options = [
    { value: noConnection, label: "Keiner" },
    ...connections
      .filter((c) => c.id !== connection.id && (field.protocols ?? []).includes(c.protocol))
      .map((c) => ({
        value: c.id,
        label: `${c.name} (${c.host})`,
        icon: <ProtocolIcon protocol={c.protocol} />,
      })),
  ];
  return (
    <SelectBox
      value={typeof value === "string" && value !== "" ? value : noConnection}
      options={options}
      onValueChange={(next) => onChange(next === noConnection ? "" : next)}
    />
  );
}

// One control per schema field; the value shown is what the settings hold, else the default.
export function SettingField({ field, connection, onChange, error }: SettingFieldProps) {
  const errorId = useId();
  const value = settingValue(connection.settings, connection.protocol, field.key);
  const help = field.help ? (
    <HelpHint text={field.help} topic={protocolHelpTopic[connection.protocol]} />
  ) : undefined;
  const set = (next: unknown) => onChange(field.key, next);

  if (field.kind === "bool")
    return (
      <div className="flex flex-col gap-1">
        <SwitchField
          label={field.label}
          help={help}
          checked={value === true}
          onCheckedChange={set}
        />
        {field.hint && <span className="text-[11.5px] text-fg-subtle">{field.hint}</span>}
      </div>
    );

  let control;
  switch (field.kind) {
    case "number":
      control = (
        <NumberSetting
          field={field}
          value={value}
          errorId={error ? errorId : undefined}
          onChange={set}
        />
      );
      break;
    case "text":
      control = (
        <TextInput
          placeholder={field.placeholder}
          value={typeof value === "string" ? value : ""}
          onChange={(e) => set(e.target.value)}
        />
      );
      break;
    case "select":
      control = (
        <SelectBox value={String(value)} options={field.options ?? []} onValueChange={set} />
      );
      break;
    case "credential":
      control = (
        <CredentialSelect
          tenantId={connection.tenantId}
          value={typeof value === "string" && value !== "" ? value : null}
          onChange={(id) => set(id ?? "")}
          inheritFrom={null}
        />
      );
      break;
    case "connection":
      control = (
        <ConnectionSetting field={field} connection={connection} value={value} onChange={set} />
      );
      break;
  }
  return (
    <Field label={field.label} help={help} hint={field.hint} error={error} errorId={errorId}>
      {control}
    </Field>
  );
}
