import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useHelpStore } from "../help/helpStore";
import { HostKeyDialog } from "./HostKeyDialog";
import { useHostKeyStore, type HostKeyPrompt } from "../stores/hostKeyStore";

const invoke = vi.hoisted(() => vi.fn(async () => null));
vi.mock("../bridge/invokeCommand", () => ({ invokeCommand: invoke }));

const prompt = (sessionId: string, changed = false, host = "10.0.0.5"): HostKeyPrompt => ({
  sessionId,
  host,
  port: 22,
  keyType: "ssh-ed25519",
  fingerprint: `SHA256:${sessionId}abcdefghijklmnopqrstuvwxyz0123456789AB`,
  changed,
});
const store = () => useHostKeyStore.getState();

beforeEach(() => {
  invoke.mockClear();
  useHostKeyStore.setState({ queue: [] });
  useHelpStore.setState({ open: false, topic: "willkommen" });
});

describe("HostKeyDialog", () => {
  it("shows the questions one after the other; one click answers one question", async () => {
    render(<HostKeyDialog listen={false} />);
    act(() => {
      store().ask(prompt("a"));
      store().ask(prompt("b", true, "gw.local"));
    });
    expect(screen.getByText("Unbekannter Hostschlüssel")).toBeTruthy();
    expect(screen.getByText("10.0.0.5:22")).toBeTruthy();

    await userEvent.click(screen.getByRole("button", { name: "Vertrauen & verbinden" }));
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith("ssh_hostkey_answer", { sessionId: "a", accept: true });

    expect(screen.getByText("Hostschlüssel hat sich geändert!")).toBeTruthy();
    expect(screen.getByText("gw.local:22")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Vertrauen & verbinden" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Was soll ich jetzt tun?" }));
    expect(useHelpStore.getState().topic).toBe("wie-hostschluessel");
    await userEvent.click(screen.getByRole("button", { name: "Trotzdem vertrauen" }));
    expect(invoke).toHaveBeenLastCalledWith("ssh_hostkey_answer", { sessionId: "b", accept: true });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("refuses on Abbrechen and on Escape", async () => {
    render(<HostKeyDialog listen={false} />);
    act(() => {
      store().ask(prompt("a"));
      store().ask(prompt("b"));
    });
    await userEvent.click(screen.getByRole("button", { name: "Abbrechen" }));
    await userEvent.keyboard("{Escape}");
    expect(invoke.mock.calls).toEqual([
      ["ssh_hostkey_answer", { sessionId: "a", accept: false }],
      ["ssh_hostkey_answer", { sessionId: "b", accept: false }],
    ]);
    expect(store().queue).toEqual([]);
  });
});

describe("hostKeyStore", () => {
  it("drops every question of a session that is done, shown or waiting", () => {
    const jump = prompt("s");
    store().ask(jump);
    store().ask(prompt("t"));
    store().ask({ ...prompt("s"), host: "target" });
    store().done("s");
    expect(store().queue.map((p) => p.sessionId)).toEqual(["t"]);
    // An answer to a question that is no longer shown sends nothing.
    store().answer(jump, true);
    expect(invoke).not.toHaveBeenCalled();
    expect(store().queue).toHaveLength(1);
  });
});
