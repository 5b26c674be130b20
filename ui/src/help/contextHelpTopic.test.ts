import { beforeEach, describe, expect, it } from "vitest";
import { connection, folder, resetStores, tenant } from "../testing/testInventory";
import { useUiStore } from "../stores/uiStore";
import type { DialogRecord } from "../types/dialogs";
import type { NodeRef, Protocol } from "../types/records";
import { useVaultStore } from "../stores/vaultStore";
import { contextHelpTopic } from "./contextHelpTopic";

beforeEach(() => {
  resetStores({
    tenants: [tenant("t")],
    folders: [folder("f", "t", null)],
    connections: (["ssh", "serial", "rdp"] as Protocol[]).map((protocol) =>
      connection(protocol, "t", null, { protocol }),
    ),
  });
  useVaultStore.setState({ unlocked: true });
});

describe("contextHelpTopic", () => {
  it.each<[string, boolean, DialogRecord | null, boolean, NodeRef | null, string]>([
    ["locked, whatever else is open", false, { type: "settings" }, true, null, "tresor"],
    [
      "the settings dialog",
      true,
      { type: "settings" },
      true,
      { kind: "tenant", id: "t" },
      "einstellungen",
    ],
    [
      "a confirmation",
      true,
      {
        type: "confirm",
        title: "",
        message: "",
        confirmLabel: "",
        danger: false,
        onConfirm: async () => {},
      },
      false,
      null,
      "navigator",
    ],
    [
      "the login prompt",
      true,
      { type: "login", connectionId: "ssh" },
      false,
      null,
      "anmeldedialog",
    ],
    [
      "the palette above a selection",
      true,
      null,
      true,
      { kind: "connection", id: "ssh" },
      "befehlssuche",
    ],
    ["a serial connection", true, null, false, { kind: "connection", id: "serial" }, "seriell"],
    ["an RDP connection", true, null, false, { kind: "connection", id: "rdp" }, "rdp"],
    [
      "a connection no longer in the tree",
      true,
      null,
      false,
      { kind: "connection", id: "weg" },
      "willkommen",
    ],
    ["a project", true, null, false, { kind: "tenant", id: "t" }, "projekte"],
    ["a folder", true, null, false, { kind: "folder", id: "f" }, "ordner"],
    ["nothing selected", true, null, false, null, "willkommen"],
  ])("%s", (_, unlocked, dialog, paletteOpen, selected, topic) => {
    useVaultStore.setState({ unlocked });
    useUiStore.setState({ dialog, paletteOpen, selected });
    expect(contextHelpTopic()).toBe(topic);
  });
});
