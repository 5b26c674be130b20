import { useShallow } from "zustand/react/shallow";
import { SelectBox, type SelectOption } from "../components/ui/selectBox";
import { folderPath } from "../lib/tree";
import { useTreeStore } from "../stores/treeStore";
import type { Folder, Tenant } from "../types/records";

export interface LocationSelectProps {
  tenantId: string;
  folderId: string | null;
  onChange: (tenantId: string, folderId: string | null) => void;
  excludeFolderIds?: ReadonlySet<string>;
}

const collator = new Intl.Collator("de");

export function locationOptions(
  tenants: readonly Tenant[],
  folders: readonly Folder[],
  excluded: ReadonlySet<string> = new Set(),
): SelectOption[] {
  return [...tenants]
    .sort((a, b) => collator.compare(a.name, b.name))
    .flatMap((tenant) => {
      const inside = folders
        .filter((f) => f.tenantId === tenant.id && !excluded.has(f.id))
        .map((f) => ({
          value: `${tenant.id}|${f.id}`,
          path: folderPath(folders, f.id)
            .map((step) => step.name)
            .join(" / "),
        }))
        .sort((a, b) => collator.compare(a.path, b.path));
      return [
        { value: `${tenant.id}|`, label: tenant.name },
        ...inside.map((f) => ({ value: f.value, label: `${tenant.name} / ${f.path}` })),
      ];
    });
}

export function LocationSelect({
  tenantId,
  folderId,
  onChange,
  excludeFolderIds,
}: LocationSelectProps) {
  const { tenants, folders } = useTreeStore(
    useShallow((s) => ({ tenants: s.tenants, folders: s.folders })),
  );
  return (
    <SelectBox
      value={`${tenantId}|${folderId ?? ""}`}
      options={locationOptions(tenants, folders, excludeFolderIds)}
      onValueChange={(value) => {
        const [tenant, folder] = value.split("|");
        onChange(tenant, folder || null);
      }}
    />
  );
}
