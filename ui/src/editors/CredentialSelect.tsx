import { KeyRound, Plus } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { Button } from "../components/ui/button";
import { SelectBox, type SelectOption } from "../components/ui/selectBox";
import { useTreeStore } from "../stores/treeStore";
import type { Credential } from "../types/records";
import { isSharedCredential } from "./credentialScope";
import { inheritedCredential, type InheritPlace } from "./inheritedCredential";

const inheritValue = "__inherit";

export interface CredentialSelectProps {
  tenantId: string | null;
  value: string | null;
  onChange: (credentialId: string | null) => void;
  inheritFrom: InheritPlace | null;
  onNew?: () => void;
}

function credentialOptionLabel(credential: Credential): string {
  const user = credential.username ? ` · ${credential.username}` : "";
  const scope = credential.tenantId === null ? " (global)" : "";
  return `${credential.name}${user}${scope}`;
}

export function CredentialSelect({
  tenantId,
  value,
  onChange,
  inheritFrom,
  onNew,
}: CredentialSelectProps) {
  const { tenants, folders, credentials } = useTreeStore(
    useShallow((s) => ({ tenants: s.tenants, folders: s.folders, credentials: s.credentials })),
  );

  let inheritLabel = "Keine";
  if (inheritFrom) {
    const found = inheritedCredential(inheritFrom, folders, tenants);
    const credential = credentials.find((c) => c.id === found.credentialId);
    inheritLabel = credential
      ? `Geerbt: ${credential.name}${found.sourceName ? ` (von ${found.sourceName})` : ""}`
      : "Geerbt: keine – beim Verbinden abfragen";
  }

  const options: SelectOption[] = [
    { value: inheritValue, label: inheritLabel },
    ...credentials
      .filter(
        (c) =>
          isSharedCredential(c) &&
          (c.tenantId === null || c.tenantId === tenantId || c.id === value),
      )
      .map((c) => ({
        value: c.id,
        label: credentialOptionLabel(c),
        icon: <KeyRound className="size-3.5 text-fg-muted" />,
      })),
  ];

  const select = (
    <SelectBox
      value={value ?? inheritValue}
      onValueChange={(next) => onChange(next === inheritValue ? null : next)}
      options={options}
    />
  );
  if (!onNew) return select;
  return (
    <div className="flex items-center gap-2">
      <div className="min-w-0 flex-1">{select}</div>
      <Button icon={<Plus className="size-4" />} onClick={onNew}>
        Neu
      </Button>
    </div>
  );
}
