import { render } from "@testing-library/react";
import type { Terminal } from "@xterm/xterm";
import { useRef } from "react";
import { describe, expect, it, vi } from "vitest";
import { focusShownSession, useTerminalFocus } from "./useTerminalFocus";

function fakeTerminal() {
  const textarea = document.createElement("textarea");
  return {
    textarea,
    input: vi.fn(),
    focus: vi.fn(() => textarea.focus()),
  };
}

function Session({ id, term, connected }: { id: string; term: Terminal; connected: boolean }) {
  const ref = useRef<Terminal | null>(term);
  useTerminalFocus(id, ref, connected, true);
  return <div data-session-host={id} tabIndex={-1} />;
}

const key = (target: Element, init: KeyboardEventInit) =>
  target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));

describe("focusShownSession", () => {
  it("keeps what is typed on a connecting session's tab for its terminal, without shortcuts, and then hands the keyboard over", () => {
    const term = fakeTerminal();
    document.body.append(term.textarea);
    const view = render(<Session id="c1" term={term as unknown as Terminal} connected={false} />);
    const host = document.querySelector('[data-session-host="c1"]')!;

    focusShownSession("c1");
    expect(document.activeElement).toBe(host);
    for (const k of ["e", "c", "h", "o", " ", "$", "Backspace", "x"]) key(host, { key: k });
    key(host, { key: "k", ctrlKey: true });
    key(host, { key: "Shift", shiftKey: true });
    key(host, { key: "Enter" });
    view.rerender(<Session id="c1" term={term as unknown as Terminal} connected={true} />);

    expect(term.input).toHaveBeenCalledExactlyOnceWith("echo $\x7fx\r");
    expect(document.activeElement).toBe(term.textarea);

    // Once connected the terminal takes the keyboard straight away.
    (document.activeElement as HTMLElement).blur();
    focusShownSession("c1");
    expect(document.activeElement).toBe(term.textarea);
    view.unmount();
    term.textarea.remove();
  });

  it("gives the terminal only what was typed while its tab had the keyboard", () => {
    const term = fakeTerminal();
    document.body.append(term.textarea);
    const elsewhere = document.createElement("input");
    document.body.append(elsewhere);
    const view = render(<Session id="c2" term={term as unknown as Terminal} connected={false} />);
    const host = document.querySelector('[data-session-host="c2"]')!;

    focusShownSession("c2");
    key(host, { key: "a" });
    elsewhere.focus();
    key(host, { key: "b" });
    view.rerender(<Session id="c2" term={term as unknown as Terminal} connected={true} />);

    expect(term.input).toHaveBeenCalledExactlyOnceWith("a");
    view.unmount();
    term.textarea.remove();
    elsewhere.remove();
  });
});
