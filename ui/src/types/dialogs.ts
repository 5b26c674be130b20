import type { Connection, NodeRef } from "./records";

// The one dialog the dialog host shows; `type` selects it, the other members are its inputs.
export type DialogRecord =
  | { type: "tenant"; id: string | null }
  | { type: "folder"; id: string | null; tenantId: string; parentId: string | null }
  | { type: "connection"; id: string | null; draft?: Partial<Connection> }
  | { type: "newConnection"; ref: NodeRef | null }
  | { type: "credentials"; tenantId: string | null }
  | { type: "credential"; id: string | null; tenantId: string | null }
  | ConfirmRecord
  | { type: "login"; connectionId: string; message?: string }
  | { type: "about" }
  | { type: "settings" }
  | { type: "import" };

export interface ConfirmRecord {
  type: "confirm";
  title: string;
  message: string;
  confirmLabel: string;
  danger: boolean;
  onConfirm: () => Promise<void>;
}
