import { describe, expect, it } from "vitest";
import { connection, folder, tenant } from "../testing/testInventory";
import {
  buildHelpItems,
  buildPaletteItems,
  paletteIndexFor,
  type PaletteHelpTopic,
} from "./paletteItems";
import { indexPalette, matchPalette, searchPalette } from "./paletteMatch";

const helpTopics: PaletteHelpTopic[] = [
  {
    id: "ssh",
    section: "protokolle",
    title: "SSH – Terminal auf Servern und Geräten",
    keywords: ["putty"],
  },
  {
    id: "wie-jumphost",
    section: "wie",
    title: "… über einen Jump-Host verbinden?",
    keywords: ["ssh", "bastion"],
  },
  {
    id: "tresor",
    section: "grundlagen",
    title: "Der Tresor und das Master-Passwort",
    keywords: [],
  },
];
const sources = {
  tenants: [tenant("t1", { name: "Nordwerk" }), tenant("t2", { name: "Sshop AG" })],
  folders: [folder("f1", "t1", null, { name: "Linux-Server" })],
  connections: [
    connection("c1", "t1", "f1", { name: "Backup", host: "10.0.0.5" }),
    connection("c2", "t1", null, { name: "ssh-gw", host: "gw.local" }),
    connection("c3", "t2", null, { name: "Kasse", host: "10.9.9.9", protocol: "vnc" }),
  ],
};
const helpIndex = indexPalette(
  buildHelpItems(helpTopics, {
    protokolle: "Verbindungsarten",
    wie: "Wie kann ich …?",
    grundlagen: "Grundlagen",
  }),
);

const search = (query: string) =>
  searchPalette(indexPalette(buildPaletteItems(sources)), helpIndex, query);
const values = (query: string) => search(query).map((i) => i.value);

describe("palette items", () => {
  it("lists connections, projects and folders, then the commands, in that order, without help", () => {
    expect(values("")).toEqual([
      "conn:c1",
      "conn:c2",
      "conn:c3",
      "tenant:t1",
      "tenant:t2",
      "folder:f1",
      "cmd:new-connection-ssh",
      "cmd:new-connection-sftp",
      "cmd:new-connection-rdp",
      "cmd:new-connection-vnc",
      "cmd:new-connection-telnet",
      "cmd:new-connection-serial",
      "cmd:new-connection-web",
      "cmd:new-folder",
      "cmd:new-tenant",
      "cmd:credentials",
      "cmd:import",
      "cmd:sidebar",
      "cmd:settings",
      "cmd:lock",
      "cmd:help",
    ]);
    const [backup] = search("");
    expect(backup).toMatchObject({
      label: "Backup",
      hint: "Nordwerk / Linux-Server",
      group: "Verbindungen",
    });
    expect(search("").find((i) => i.value === "cmd:new-connection-rdp")?.label).toBe(
      "Neue Remotedesktop-Verbindung…",
    );
  });

  it.each([
    ["conn", ["conn:c1", "conn:c2", "conn:c3"]],
    ["tenant", ["tenant:t1", "tenant:t2"]],
    ["folder", ["folder:f1"]],
  ])("finds every item of a kind by its prefix: %s", (query, expected) => {
    expect(values(query).filter((v) => v.startsWith(query))).toEqual(expected);
  });

  it("finds every command by cmd", () => {
    expect(values("cmd")).toHaveLength(15);
  });

  it("matches ssh in names, hosts, projects, commands and help, and narrows with a second word", () => {
    expect(values("ssh")).toEqual([
      "conn:c2",
      "conn:c3",
      "tenant:t2",
      "cmd:new-connection-ssh",
      "help:ssh",
      "help:wie-jumphost",
    ]);
    expect(values("neue ssh")).toEqual(["cmd:new-connection-ssh"]);
    expect(values("  SSH   gw ")).toEqual(["conn:c2"]);
  });

  it("does not find a connection by its folder's name", () => {
    expect(values("linux")).toEqual(["folder:f1"]);
  });

  it("searches help only from two characters on and words the how-to topics as questions", () => {
    expect(values("t").some((v) => v.startsWith("help:"))).toBe(false);
    const help = search("te").filter((i) => i.group === "Hilfe");
    expect(help.map((i) => i.value)).toEqual(["help:ssh", "help:tresor"]);
    const howTo = search("bastion");
    expect(howTo).toEqual([
      expect.objectContaining({
        label: "Wie kann ich über einen Jump-Host verbinden?",
        hint: "Wie kann ich …?",
      }),
    ]);
  });

  it("finds nothing for words that occur nowhere", () => {
    expect(values("xyz")).toEqual([]);
  });

  it("prepares the items once per set of lists and anew when a list changes", () => {
    const first = paletteIndexFor(sources);
    expect(paletteIndexFor({ ...sources })).toBe(first);
    const renamed = [{ ...sources.tenants[0], name: "Südwerk" }, sources.tenants[1]];
    const next = paletteIndexFor({ ...sources, tenants: renamed });
    expect(next).not.toBe(first);
    expect(next.items.find((i) => i.value === "conn:c1")?.hint).toBe("Südwerk / Linux-Server");
    expect(searchPalette(next, indexPalette([]), "südwerk").map((i) => i.value)).toContain(
      "conn:c1",
    );
  });
});

describe("palette matching over the joined texts", () => {
  const items = ["conn:1 nordwerk ab", "conn:2 cd nord nord", "conn:3 abcd"].map((searched) => ({
    searched,
  }));
  const index = indexPalette(items);
  const found = (query: string) => matchPalette(index, query).map((i) => i.searched.slice(0, 6));

  it.each([
    ["a word in several items, each once and in order", "nord", ["conn:1", "conn:2"]],
    ["every word in the same item", "ab nordwerk", ["conn:1"]],
    ["words in different items only", "ab cd nordwerk", []],
    ["no match across the break between two items", "bconn", []],
    ["a hit in the last item", "abcd", ["conn:3"]],
    ["white space only", "   ", ["conn:1", "conn:2", "conn:3"]],
  ])("%s", (_label, query, expected) => {
    expect(found(query)).toEqual(expected);
  });
});
