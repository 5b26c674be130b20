import type { NodeRef } from "../types/records";

export interface NodeDragPayload {
  kind: "node";
  ref: NodeRef;
}

export function isNodeDragPayload(value: unknown): value is NodeDragPayload {
  return (
    typeof value === "object" &&
    value !== null &&
    (value as { kind?: unknown }).kind === "node" &&
    typeof (value as { ref?: unknown }).ref === "object"
  );
}
