import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { SessionRecord } from "../stores/sessionStore";
import type { Connection } from "../types/records";
import { SessionEndOverlay } from "./SessionEndOverlay";
import { focusShownSession } from "./useSessionFocus";

const connection = { id: "c9", name: "Dateiserver", protocol: "sftp" } as unknown as Connection;
const session = {
  id: "s9",
  connectionId: "c9",
  protocol: "sftp",
  state: "disconnected",
  error: "Die Verbindung zum Server ist unterbrochen.",
} as unknown as SessionRecord;

const nextFrame = () => act(() => new Promise((resolve) => requestAnimationFrame(resolve)));

describe("SessionEndOverlay", () => {
  it("gives the keys of its shown tab to Neu verbinden, at once after a switch and not while hidden", async () => {
    const view = render(
      <SessionEndOverlay session={session} connection={connection} visible={false} />,
    );
    const reconnect = screen.getByRole("button", { name: "Neu verbinden" });
    await nextFrame();
    expect(document.activeElement).not.toBe(reconnect);

    view.rerender(<SessionEndOverlay session={session} connection={connection} visible />);
    await nextFrame();
    expect(document.activeElement).toBe(reconnect);

    reconnect.blur();
    focusShownSession("c9");
    expect(document.activeElement).toBe(reconnect);
    view.unmount();
  });
});
