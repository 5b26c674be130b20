import { describe, expect, it } from "vitest";
import { protocolOrder } from "./protocols";
import {
  connectionSettingsSchema,
  portsTable,
  settingDefaultText,
  settingsReferenceTable,
  settingValue,
  type SettingField,
} from "./settingsSchema";

const field = (protocol: keyof typeof connectionSettingsSchema, key: string) =>
  connectionSettingsSchema[protocol].find((f) => f.key === key) as SettingField;

describe("connectionSettingsSchema", () => {
  // The keys, kinds and defaults are a contract with the back end and the import.
  it("has these keys, kinds and defaults in this order", () => {
    const shape = Object.fromEntries(
      protocolOrder.map((p) => [
        p,
        connectionSettingsSchema[p].map((f) => `${f.key}:${f.kind}=${String(f.default)}`),
      ]),
    );
    const terminal = ["highlight:bool=true", "fontSize:number=14", "scrollback:number=10000"];
    expect(shape).toEqual({
      ssh: ["jumpHostId:connection=", "keepaliveSecs:number=30", ...terminal],
      sftp: [
        "jumpHostId:connection=",
        "remotePath:text=",
        "localPath:text=",
        "showHidden:bool=false",
      ],
      rdp: [
        "resolution:select=fit",
        "smartSizing:bool=true",
        "colorDepth:select=32",
        "domain:text=",
        "keyboardHook:select=2",
        "adminSession:bool=false",
        "nla:bool=true",
        "redirectClipboard:bool=true",
        "redirectDrives:bool=false",
        "redirectPrinters:bool=false",
        "redirectAudio:bool=true",
        "gatewayHost:text=",
      ],
      vnc: ["viewOnly:bool=false", "scale:bool=true"],
      telnet: terminal,
      serial: [
        "baudRate:select=9600",
        "dataBits:select=8",
        "parity:select=none",
        "stopBits:select=1",
        "flowControl:select=none",
        ...terminal,
      ],
      web: [
        "openIn:select=default",
        "autofill:bool=true",
        "basicAuth:select=same",
        "basicAuthCredentialId:credential=",
        "ignoreCertErrors:bool=false",
      ],
    });
  });

  it("keeps select values as strings and each default among its options", () => {
    for (const p of protocolOrder)
      for (const f of connectionSettingsSchema[p].filter((f) => f.kind === "select")) {
        expect(f.options?.map((o) => o.value)).toContain(f.default);
        for (const o of f.options ?? []) expect(typeof o.value).toBe("string");
      }
  });

  it("gives numbers their limits and every field a help text", () => {
    const limits = (p: "ssh" | "serial", key: string) => [field(p, key).min, field(p, key).max];
    expect(limits("ssh", "keepaliveSecs")).toEqual([0, 3600]);
    expect(limits("serial", "fontSize")).toEqual([8, 32]);
    expect(limits("serial", "scrollback")).toEqual([500, 200000]);
    for (const p of protocolOrder)
      for (const f of connectionSettingsSchema[p]) expect(f.help).toBeTruthy();
  });

  it("offers only SSH connections as jump hosts, with the hint on SSH alone", () => {
    expect(field("ssh", "jumpHostId")).toMatchObject({
      protocols: ["ssh"],
      hint: "Verbindung wird über diesen SSH-Host getunnelt.",
    });
    expect(field("sftp", "jumpHostId").protocols).toEqual(["ssh"]);
    expect(field("sftp", "jumpHostId").hint).toBeUndefined();
  });

  it.each([
    ["same", false],
    ["direct", false],
    ["off", false],
    ["other", true],
  ])("shows the basic-auth credential while basicAuth is %s: %s", (basicAuth, shown) => {
    const settings = { basicAuth, basicAuthCredentialId: "c1" };
    expect(
      field("web", "basicAuthCredentialId").showIf?.((k) => settingValue(settings, "web", k)),
    ).toBe(shown);
  });
});

describe("settingValue", () => {
  it.each([
    ["the default for an empty object", {}, "ssh", "keepaliveSecs", 30],
    ["the default without any object", undefined, "serial", "baudRate", "9600"],
    ["a stored value", { keepaliveSecs: 0 }, "ssh", "keepaliveSecs", 0],
    ["a stored null, not the default", { scale: null }, "vnc", "scale", null],
    ["a stored empty text", { domain: "" }, "rdp", "domain", ""],
    ["a stored key the protocol does not know", { odd: 1 }, "vnc", "odd", 1],
    ["nothing for a key of another protocol", {}, "vnc", "keepaliveSecs", undefined],
    ["nothing for an inherited object member", {}, "ssh", "toString", undefined],
  ] as const)("gives %s", (_label, settings, protocol, key, value) => {
    expect(settingValue(settings, protocol, key)).toBe(value);
  });
});

describe("reference texts", () => {
  it.each([
    ["ssh", "scrollback", "10.000"],
    ["ssh", "keepaliveSecs", "30"],
    ["rdp", "domain", "leer (aus Credentials)"],
    ["sftp", "remotePath", "leer (Home-Verzeichnis)"],
    ["ssh", "jumpHostId", "keiner"],
    ["web", "basicAuthCredentialId", "keine"],
    ["rdp", "resolution", "An Fenster anpassen"],
    ["serial", "parity", "Keine"],
    ["serial", "baudRate", "9600"],
    ["ssh", "highlight", "an"],
    ["rdp", "adminSession", "aus"],
  ] as const)("%s %s defaults to %s", (protocol, key, text) => {
    expect(settingDefaultText(field(protocol, key))).toBe(text);
  });

  it("gives a bare number for zero, the raw default for an unknown option, leer without placeholder", () => {
    const base = { key: "k", label: "L" };
    expect(settingDefaultText({ ...base, kind: "number", default: 0 })).toBe("0");
    expect(settingDefaultText({ ...base, kind: "select", default: "7", options: [] })).toBe("7");
    expect(settingDefaultText({ ...base, kind: "text", default: "" })).toBe("leer");
  });

  it("builds one table per protocol in order, with pipes in cells replaced", () => {
    const table = settingsReferenceTable();
    const blocks = table.split(/\n\n(?=## )/);
    expect(blocks.map((b) => b.split("\n")[0])).toEqual([
      "## SSH",
      "## SFTP",
      "## Remotedesktop",
      "## VNC",
      "## Telnet",
      "## Seriell",
      "## Web",
    ]);
    expect(blocks[3].split("\n")).toEqual([
      "## VNC",
      "",
      "| Einstellung | Standard | Bedeutung |",
      `| Nur ansehen | aus | ${field("vnc", "viewOnly").help} |`,
      `| An Fenster anpassen | an | ${field("vnc", "scale").help} |`,
    ]);
    expect(table).toContain("| Ausgabe einfärben | an |");
    expect(table.match(/\| Zeilen im Verlauf \| 10\.000 \|/g)).toHaveLength(3);
    for (const row of table.split("\n").filter((l) => l.startsWith("| ")))
      expect(row.split("|")).toHaveLength(5);
  });

  it("lists the default ports with a dash where there is none", () => {
    expect(portsTable()).toBe(
      [
        "| Protokoll | Standardport |",
        "| SSH | 22 |",
        "| SFTP | 22 |",
        "| Remotedesktop | 3389 |",
        "| VNC | 5900 |",
        "| Telnet | 23 |",
        "| Seriell | – |",
        "| Web | – |",
      ].join("\n"),
    );
  });
});
