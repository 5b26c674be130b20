import { describe, expect, it } from "vitest";
import type { Connection, LoginOverride } from "../types/records";
import { isPassphraseError, needsLoginPrompt } from "./loginPrompt";
import { connection, credential, folder, tenant } from "../testing/testInventory";

const lists = {
  tenants: [tenant("t", { credentialId: "keyNoUser" })],
  folders: [folder("f", "t", null, { credentialId: "full" })],
  credentials: [
    credential("full"),
    credential("keyNoUser", { kind: "key", username: "" }),
    credential("noSecret", { hasSecret: false }),
  ],
};
const typed: Record<string, LoginOverride> = { c: { username: "root", password: "x" } };

describe("needsLoginPrompt", () => {
  it.each<[string, Partial<Connection>, Record<string, LoginOverride>, boolean]>([
    ["SSH inheriting a key without a user name", { protocol: "ssh" }, {}, true],
    ["SSH with a complete folder credential", { protocol: "ssh", folderId: "f" }, {}, false],
    [
      "SFTP whose credential has no secret",
      { protocol: "sftp", credentialId: "noSecret" },
      {},
      true,
    ],
    [
      "RDP naming a credential that is gone",
      { protocol: "rdp", credentialId: "deleted" },
      {},
      true,
    ],
    ["SSH after a login was typed this run", { protocol: "ssh" }, typed, false],
    ["VNC without any usable credential", { protocol: "vnc" }, {}, false],
    ["web without any usable credential", { protocol: "web" }, {}, false],
    ["Telnet, which logs in inside the terminal", { protocol: "telnet" }, {}, false],
  ])("%s: %s", (_, fields, logins, expected) => {
    expect(needsLoginPrompt(connection("c", "t", null, fields), { ...lists, logins })).toBe(
      expected,
    );
  });
});

describe("isPassphraseError", () => {
  it.each([
    ["Der Schlüssel ist mit einer Passphrase geschützt.", true],
    ["Anmeldung: Passphrase für den privaten Schlüssel ist falsch (id_ed25519)", true],
    ["Zeitüberschreitung beim Verbinden mit 10.0.0.1:22.", false],
    [undefined, false],
  ])("%s -> %s", (text, expected) => expect(isPassphraseError(text)).toBe(expected));
});
