import { act, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { focusShownSession, useSessionFocus } from "./useSessionFocus";

// A session view whose keyboard target is `target` (a terminal's textarea, a file list, a canvas);
// `withTypeahead` makes it a terminal, which also gets what was typed ahead.
function Session({
  id,
  target,
  ready,
  visible = true,
  input,
}: {
  id: string;
  target: HTMLElement;
  ready: boolean;
  visible?: boolean;
  input?: (text: string) => void;
}) {
  useSessionFocus(id, { take: () => target.focus(), typeahead: input }, ready, visible);
  return <div data-session-host={id} tabIndex={-1} />;
}

function focusable(tag = "textarea") {
  const element = document.createElement(tag);
  element.tabIndex = 0;
  document.body.append(element);
  return element;
}

const key = (target: Element, init: KeyboardEventInit) =>
  target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));

const nextFrame = () => act(() => new Promise((resolve) => requestAnimationFrame(resolve)));

describe("focusShownSession", () => {
  it("keeps what is typed on a connecting terminal's tab for it, without shortcuts, and then hands the keyboard over", () => {
    const textarea = focusable();
    const input = vi.fn();
    const view = render(<Session id="c1" target={textarea} ready={false} input={input} />);
    const host = document.querySelector('[data-session-host="c1"]')!;

    focusShownSession("c1");
    expect(document.activeElement).toBe(host);
    for (const k of ["e", "c", "h", "o", " ", "$", "Backspace", "x"]) key(host, { key: k });
    key(host, { key: "k", ctrlKey: true });
    key(host, { key: "Shift", shiftKey: true });
    key(host, { key: "Enter" });
    view.rerender(<Session id="c1" target={textarea} ready={true} input={input} />);

    expect(input).toHaveBeenCalledExactlyOnceWith("echo $\x7fx\r");
    expect(document.activeElement).toBe(textarea);

    // Once connected the terminal takes the keyboard straight away.
    textarea.blur();
    focusShownSession("c1");
    expect(document.activeElement).toBe(textarea);
    view.unmount();
    textarea.remove();
  });

  it("gives the terminal only what was typed while its tab had the keyboard", () => {
    const textarea = focusable();
    const elsewhere = focusable("input");
    const input = vi.fn();
    const view = render(<Session id="c2" target={textarea} ready={false} input={input} />);
    const host = document.querySelector('[data-session-host="c2"]')!;

    focusShownSession("c2");
    key(host, { key: "a" });
    elsewhere.focus();
    key(host, { key: "b" });
    view.rerender(<Session id="c2" target={textarea} ready={true} input={input} />);

    expect(input).toHaveBeenCalledExactlyOnceWith("a");
    expect(document.activeElement).toBe(elsewhere);
    view.unmount();
    textarea.remove();
    elsewhere.remove();
  });

  it("gives a view without typeahead (file pane, picture, page) the keyboard at once once it is up, and while it comes up keeps the keys on its tab until it takes them", () => {
    const list = focusable("div");
    const ready = render(<Session id="f1" target={list} ready={true} />);
    focusShownSession("f1");
    expect(document.activeElement).toBe(list);
    ready.unmount();

    list.blur();
    const coming = render(<Session id="f2" target={list} ready={false} />);
    const host = document.querySelector<HTMLElement>('[data-session-host="f2"]')!;
    focusShownSession("f2");
    expect(document.activeElement).toBe(host);
    // Held on the tab: the keys do nothing else meanwhile.
    expect(key(host, { key: "Tab" })).toBe(false);
    coming.rerender(<Session id="f2" target={list} ready={true} />);
    expect(document.activeElement).toBe(list);
    coming.unmount();
    list.remove();
  });
});

describe("useSessionFocus", () => {
  it("gives the target the keyboard whenever its tab is shown while it can take input, and not while hidden", async () => {
    const list = focusable("div");
    const view = render(<Session id="s1" target={list} ready={true} visible={false} />);
    await nextFrame();
    expect(document.activeElement).not.toBe(list);

    view.rerender(<Session id="s1" target={list} ready={true} visible={true} />);
    await nextFrame();
    expect(document.activeElement).toBe(list);

    list.blur();
    view.rerender(<Session id="s1" target={list} ready={false} visible={true} />);
    view.rerender(<Session id="s1" target={list} ready={false} visible={false} />);
    view.rerender(<Session id="s1" target={list} ready={false} visible={true} />);
    await nextFrame();
    expect(document.activeElement).not.toBe(list);
    view.unmount();
    list.remove();
  });
});
