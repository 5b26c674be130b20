import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ContextMenu, DropdownMenu, MenuBar, type MenuEntry } from "./menu";

describe("MenuBar", () => {
  it("reports open once and closed once, however often the user moves between menus", async () => {
    const onOpenChange = vi.fn();
    const user = userEvent.setup();
    const entries: MenuEntry[] = [{ type: "item", label: "Eintrag" }];
    render(
      <MenuBar
        onOpenChange={onOpenChange}
        menus={[
          { label: "Datei", entries },
          { label: "Bearbeiten", entries },
          { label: "Hilfe", entries },
        ]}
      />,
    );
    await user.click(screen.getByRole("menuitem", { name: "Datei" }));
    await user.keyboard("{ArrowRight}{ArrowRight}{ArrowLeft}");
    expect(screen.getByRole("menu")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
    expect(onOpenChange.mock.calls).toEqual([[true], [false]]);
  });
});

describe("DropdownMenu", () => {
  const entries = (onSelect: () => void): MenuEntry[] => [
    { type: "label", label: "Verbindung" },
    { type: "item", label: "Verbinden", shortcut: "Enter", onSelect },
    { type: "item", label: "Gesperrt", disabled: true, onSelect },
    { type: "separator" },
    {
      type: "submenu",
      label: "Neu",
      items: [{ type: "item", label: "Ordner", onSelect }],
    },
    { type: "item", label: "Löschen", danger: true, onSelect },
  ];

  it("runs a chosen item, skips disabled ones and opens submenus from the keyboard", async () => {
    const onSelect = vi.fn();
    const user = userEvent.setup();
    render(<DropdownMenu trigger={<button>Aktionen</button>} entries={entries(onSelect)} />);
    await user.click(screen.getByRole("button", { name: "Aktionen" }));
    expect(screen.getByText("Enter")).toBeInTheDocument();
    expect(screen.getByRole("menuitem", { name: "Gesperrt" })).toHaveAttribute(
      "aria-disabled",
      "true",
    );
    // Down from the first item passes over the disabled one to the submenu.
    await user.keyboard("{ArrowDown}{ArrowDown}{ArrowRight}");
    expect(screen.getByRole("menuitem", { name: "Ordner" })).toBeInTheDocument();
    await user.keyboard("{Enter}");
    expect(onSelect).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
  });

  it("renders labels as text, never as markup", async () => {
    const user = userEvent.setup();
    const html: MenuEntry[] = [{ type: "item", label: "<img src=x onerror=alert(1)>" }];
    render(<DropdownMenu trigger={<button>Aktionen</button>} entries={html} />);
    await user.click(screen.getByRole("button", { name: "Aktionen" }));
    expect(screen.getByRole("menuitem")).toHaveTextContent("<img src=x onerror=alert(1)>");
    expect(screen.getByRole("menu").querySelector("img")).toBeNull();
  });
});

describe("ContextMenu", () => {
  it("opens on right click and reports opening and closing", async () => {
    const onOpenChange = vi.fn();
    const user = userEvent.setup();
    render(
      <ContextMenu entries={[{ type: "item", label: "Umbenennen" }]} onOpenChange={onOpenChange}>
        <div>Datei.txt</div>
      </ContextMenu>,
    );
    await user.pointer({ keys: "[MouseRight]", target: screen.getByText("Datei.txt") });
    expect(screen.getByRole("menuitem", { name: "Umbenennen" })).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(onOpenChange.mock.calls).toEqual([[true], [false]]);
  });
});
