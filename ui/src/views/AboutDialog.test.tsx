import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, expect, it } from "vitest";
import { DialogHost } from "../frame/DialogHost";
import { useUiStore } from "../stores/uiStore";

const zone = process.env.TZ;
afterEach(() => {
  process.env.TZ = zone;
  useUiStore.getState().closeDialog();
});

it("shows the program's identity and closes with Escape", async () => {
  process.env.TZ = "Europe/Berlin";
  const user = userEvent.setup();
  render(<DialogHost />);
  act(() => useUiStore.getState().openDialog({ type: "about" }));
  const dialog = screen.getByRole("dialog", { name: "Über Olvande Corvantis" });
  const logo = screen.getByRole("img", { name: "Olvande Corvantis" });
  expect(logo).toHaveAttribute("src", "/logo.png");
  expect(logo).toHaveAttribute("draggable", "false");
  expect(dialog).toHaveTextContent("Version 1.1.6 · Build 343dd5a · 29.9.2026");
  expect(dialog).toHaveTextContent(
    "Fernwartung mit SSH, SFTP, Remotedesktop, VNC, Telnet, seriellen Verbindungen und Web-Oberflächen.",
  );
  await user.keyboard("{Escape}");
  expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  expect(useUiStore.getState().dialog).toBeNull();
});
