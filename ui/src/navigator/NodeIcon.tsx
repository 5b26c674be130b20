import { Folder, FolderOpen } from "lucide-react";
import type { Tenant } from "../types/records";

export const defaultTenantColor = "#7c93ff";

export function TenantIcon({ tenant }: { tenant: Tenant | undefined }) {
  const color = tenant?.color || defaultTenantColor;
  return (
    <span
      aria-hidden="true"
      className="inline-block size-[18px] shrink-0 rounded-[5px]"
      style={{ background: `${color}26`, boxShadow: `inset 0 0 0 1.5px ${color}` }}
    />
  );
}

export function FolderIcon({ open }: { open: boolean }) {
  const Symbol = open ? FolderOpen : Folder;
  return <Symbol aria-hidden="true" className="size-[15px] shrink-0 text-fg-muted" />;
}
