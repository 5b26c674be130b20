import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, expect, it, vi } from "vitest";
import { ConnectionDialog } from "./ConnectionDialog";
import { resetStores } from "../testing/testInventory";
import { testTree } from "../testing/testTree";

// The desktop shell, answering the port list; the rest goes to the preview.
const ports = vi.hoisted(() => ({
  answer: (): Promise<string[]> => Promise.resolve([]),
  asked: 0,
}));

vi.mock("../bridge/shell", async () => {
  const { previewInvoke } = await import("./../bridge/browserPreview");
  const invoke = async (cmd: string, args?: Record<string, unknown>) => {
    if (cmd !== "serial_ports") return previewInvoke(cmd, args);
    ports.asked += 1;
    return ports.answer();
  };
  return { shell: { invoke }, isDesktopApp: true };
});

beforeEach(() => {
  resetStores(testTree());
  ports.asked = 0;
});

const openSerialEditor = () => {
  render(
    <ConnectionDialog
      record={{
        type: "connection",
        id: null,
        draft: { tenantId: "t-nord", folderId: "f-server", protocol: "serial", port: null },
      }}
    />,
  );
  return userEvent.setup({ delay: null });
};

it("offers the ports found once they are known, and a click puts one into the field", async () => {
  let answer: (found: string[]) => void = () => {};
  ports.answer = () => new Promise((resolve) => (answer = resolve));
  const user = openSerialEditor();
  const field = screen.getByLabelText(/^Schnittstelle/);
  expect(ports.asked).toBe(1);
  // Nothing until the answer is there.
  expect(screen.queryByText("Gefunden:")).toBeNull();
  expect(screen.queryByText("Keine seriellen Schnittstellen gefunden.")).toBeNull();
  answer(["/dev/ttyS0", "/dev/ttyUSB0"]);
  await user.click(await screen.findByRole("button", { name: "/dev/ttyUSB0" }));
  expect(field).toHaveValue("/dev/ttyUSB0");
  expect(screen.getByText("Gefunden:")).toBeInTheDocument();
  expect(screen.getByRole("button", { name: "/dev/ttyS0" })).toBeInTheDocument();
});

it.each<[string, () => Promise<string[]>]>([
  ["no port", () => Promise.resolve([])],
  ["a failed list", () => Promise.reject("Zugriff verweigert")],
])("says that none was found for %s", async (_, answer) => {
  ports.answer = answer;
  openSerialEditor();
  expect(await screen.findByText("Keine seriellen Schnittstellen gefunden.")).toBeInTheDocument();
  expect(screen.queryByText("Zugriff verweigert")).toBeNull();
});
