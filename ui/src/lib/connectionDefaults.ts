import type { Connection } from "../types/records";

// The working copy of a new connection before the caller's draft is laid over it.
export const connectionDefaults: Connection = {
  id: "",
  tenantId: "",
  folderId: null,
  name: "",
  protocol: "ssh",
  host: "",
  port: 22,
  credentialId: null,
  settings: {},
  notes: "",
  favorite: false,
  sort: 0,
};
