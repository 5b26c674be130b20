import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DialogFrame } from "../components/ui/dialogFrame";
import { installGlobalShortcuts } from "../frame/globalShortcuts";
import { installHelpKey } from "../frame/helpKey";
import { mainMenus } from "../frame/mainMenus";
import type { MenuEntry } from "../components/ui/menu";
import { useHostKeyStore } from "../stores/hostKeyStore";
import { resetStores } from "../testing/testInventory";
import { useUiStore } from "../stores/uiStore";
import { useVaultStore } from "../stores/vaultStore";
import { useHelpStore } from "./helpStore";
import { HelpViewer } from "./HelpViewer";

vi.mock("./helpTopics", async () => {
  const { testTopic } = await import("../testing/testTopics");
  const long = "Ein langer Absatz über Schlüssel und Server. ".repeat(40);
  const helpTopics = [
    testTopic("willkommen", "start", "Willkommen bei Olvande Corvantis", {
      summary: "Was das Programm kann.",
    }),
    testTopic("erste-schritte", "start", "Die ersten fünf Minuten"),
    testTopic("tresor", "grundlagen", "Der Tresor und das Master-Passwort", {
      summary: "Wie der Tresor Ihre Zugangsdaten schützt.",
      body: `${long}\n\nMehr dazu unter [SSH-Verbindungen](ssh).\n\n\`ändern\` [[Strg+K]]`,
      related: ["gibt-es-nicht", "wie-passwort"],
    }),
    testTopic("ssh", "protokolle", "SSH", { body: long }),
    testTopic("wie-passwort", "wie", "… das Master-Passwort ändern?", {
      keywords: ["Passwort ändern"],
      body: `${long}\n\nSo **ändern** Sie das Passwort.`,
    }),
  ];
  return { helpTopics, helpTopicById: new Map(helpTopics.map((t) => [t.id, t])) };
});

const initialHelp = useHelpStore.getState();
const help = () => useHelpStore.getState();
const helpWindow = () => screen.getByRole("dialog", { name: "Hilfe" });
const searchField = () => screen.getByRole("textbox", { name: "Hilfe durchsuchen" });
const article = () => document.querySelector<HTMLElement>("[data-help-article]")!;
const articleTitle = () => document.getElementById("help-article-title")?.textContent;

// What a dialog of the program looks like below the help: a frame with a field holding a draft.
function DraftDialog() {
  const [draft, setDraft] = useState("");
  return (
    <DialogFrame open onOpenChange={() => {}} title="Einstellungen">
      <input
        aria-label="Entwurf"
        data-autofocus
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
      />
    </DialogFrame>
  );
}

let uninstall: Array<() => void> = [];
beforeEach(() => {
  resetStores();
  useHelpStore.setState(initialHelp, true);
  useHostKeyStore.setState({ queue: [] });
  useVaultStore.setState({ unlocked: true });
  uninstall = [installHelpKey(), installGlobalShortcuts()];
});
afterEach(() => uninstall.forEach((stop) => stop()));

describe("HelpViewer", () => {
  it("clears the query with Escape first, then closes only itself; the dialog below keeps its draft and the focus", async () => {
    const user = userEvent.setup();
    render(
      <>
        <DraftDialog />
        <HelpViewer />
      </>,
    );
    const draft = screen.getByRole("textbox", { name: "Entwurf" });
    await user.type(draft, "halb fertig");
    await user.keyboard("{F1}");
    expect(helpWindow()).toBeInTheDocument();
    expect(searchField()).toHaveFocus();
    await user.keyboard("pass");
    expect(help()).toMatchObject({ query: "pass", view: "suche" });

    await user.keyboard("{Escape}");
    expect(help()).toMatchObject({ open: true, query: "", view: "inhalt" });
    expect(searchField()).toHaveFocus();

    await user.keyboard("{Escape}");
    expect(help().open).toBe(false);
    expect(screen.queryByRole("dialog", { name: "Hilfe" })).not.toBeInTheDocument();
    expect(screen.getByRole("dialog", { name: "Einstellungen" })).toBeInTheDocument();
    expect(draft).toHaveValue("halb fertig");
    expect(draft).toHaveFocus();
  });

  it("holds the keyboard while shown: the frame's shortcuts act only once it is closed", async () => {
    const user = userEvent.setup();
    render(<HelpViewer />);
    act(() => help().show("ssh"));
    await user.keyboard("{Control>}k{/Control}{Control>}b{/Control}");
    expect(useUiStore.getState()).toMatchObject({ paletteOpen: false, sidebarVisible: true });
    await user.keyboard("{F1}");
    expect(screen.queryByRole("dialog", { name: "Hilfe" })).not.toBeInTheDocument();
    await user.keyboard("{Control>}k{/Control}");
    expect(useUiStore.getState().paletteOpen).toBe(true);
  });

  it("walks links, related topics and the history, each page scrolled to the top", async () => {
    const user = userEvent.setup();
    render(<HelpViewer />);
    act(() => help().show("tresor"));
    const back = screen.getByRole("button", { name: "Zurück (Alt+←)" });
    const forward = screen.getByRole("button", { name: "Vor (Alt+→)" });
    expect(back).toBeDisabled();
    expect(forward).toBeDisabled();

    // An unknown related id is left out.
    const related = () => screen.getByText("Siehe auch").parentElement!;
    expect(
      within(related())
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["… das Master-Passwort ändern?"]);

    article().scrollTop = 400;
    await user.click(screen.getByRole("button", { name: "SSH-Verbindungen" }));
    expect(articleTitle()).toBe("SSH");
    expect(article().scrollTop).toBe(0);
    expect(back).toBeEnabled();

    await user.click(back);
    expect(articleTitle()).toBe("Der Tresor und das Master-Passwort");
    expect(back).toBeDisabled();
    expect(forward).toBeEnabled();

    article().scrollTop = 400;
    await user.click(within(related()).getByRole("button"));
    expect(articleTitle()).toBe("… das Master-Passwort ändern?");
    expect(article().scrollTop).toBe(0);
    expect(forward).toBeDisabled();

    // Alt+arrows are taken, so the web view's history never moves.
    expect(fireEvent.keyDown(searchField(), { key: "ArrowLeft", altKey: true })).toBe(false);
    expect(articleTitle()).toBe("Der Tresor und das Master-Passwort");
    expect(fireEvent.keyDown(searchField(), { key: "ArrowRight", altKey: true })).toBe(false);
    expect(articleTitle()).toBe("… das Master-Passwort ändern?");
  });

  it("searches as the query is typed, marks its words as elements and opens the first hit with Enter", async () => {
    const user = userEvent.setup();
    render(<HelpViewer />);
    act(() => help().show("willkommen"));
    await user.keyboard("aendern");
    const results = screen.getByRole("list", { name: "Suchergebnisse" });
    expect(screen.getByText("2 Treffer")).toBeInTheDocument();
    const titles = within(results)
      .getAllByRole("button")
      .map((b) => b.firstChild?.textContent);
    expect(titles).toEqual(["… das Master-Passwort ändern?", "Der Tresor und das Master-Passwort"]);
    expect([...results.querySelectorAll("mark")].map((m) => m.textContent)).toContain("ändern");

    await user.keyboard("{Enter}");
    expect(help()).toMatchObject({ topic: "wie-passwort", view: "suche" });
    // In the search view the article marks the words too, but not in code or key caps.
    const marks = [...article().querySelectorAll("mark")].map((m) => m.textContent);
    expect(marks).toEqual(["ändern", "ändern"]);

    // Ctrl+F selects what was typed.
    await user.click(article());
    expect(fireEvent.keyDown(article(), { key: "f", ctrlKey: true })).toBe(false);
    expect(searchField()).toHaveFocus();
    const field = searchField() as HTMLInputElement;
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, "aendern".length]);

    await user.clear(field);
    await user.type(field, "<b>x");
    expect(screen.getByText("Nichts gefunden zu „<b>x“.", { exact: false })).toBeInTheDocument();
    expect(helpWindow().querySelector("b")).toBeNull();
  });

  it("opens the keyword index from the menu at the current topic; a section's first topic pages only forward", async () => {
    render(<HelpViewer />);
    act(() => help().show("willkommen"));
    act(() => help().close());
    const menu = mainMenus({ selected: null, selectedHasSession: false, sessionsOpen: false });
    const entry = menu
      .find((m) => m.label === "Hilfe")!
      .entries.find(
        (e): e is Extract<MenuEntry, { type: "item" }> =>
          e.type === "item" && e.label === "Stichwortverzeichnis",
      )!;
    act(() => entry.onSelect?.());
    expect(help()).toMatchObject({ open: true, topic: "willkommen", view: "index" });
    expect(screen.getByRole("navigation", { name: "Stichwörter" })).toBeInTheDocument();
    const paging = screen.getByRole("navigation", { name: "Blättern" });
    expect(
      within(paging)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["Die ersten fünf Minuten"]);
  });

  it("stays the top layer when a dialog opens below it", async () => {
    const user = userEvent.setup();
    render(<HelpViewer />);
    act(() => help().show());
    expect(searchField()).toHaveFocus();
    const { unmount } = render(<DraftDialog />);
    act(() =>
      useHostKeyStore.getState().ask({
        sessionId: "s",
        host: "h",
        port: 22,
        keyType: "ssh-ed25519",
        fingerprint: "SHA256:x",
        changed: false,
      }),
    );
    expect(searchField()).toHaveFocus();
    await user.keyboard("ssh");
    expect(help().query).toBe("ssh");
    await user.keyboard("{Escape}{Escape}");
    expect(help().open).toBe(false);
    expect(screen.getByRole("dialog", { name: "Einstellungen" })).toBeInTheDocument();
    unmount();
  });
});
