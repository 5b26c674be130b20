import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { Button } from "./button";
import { DialogFrame } from "./dialogFrame";
import { TextInput } from "./textInput";

function Editor({ onOpenChange = vi.fn() }: { onOpenChange?: (open: boolean) => void }) {
  return (
    <DialogFrame
      open
      onOpenChange={onOpenChange}
      title="Projekt bearbeiten"
      description="Name und Farbe"
      footer={<Button variant="primary">Speichern</Button>}
    >
      <TextInput aria-label="Erstes" />
      <TextInput aria-label="Name" data-autofocus />
    </DialogFrame>
  );
}

describe("DialogFrame", () => {
  it("is a modal dialog named by its title and described by its description", () => {
    render(<Editor />);
    const dialog = screen.getByRole("dialog", { name: "Projekt bearbeiten" });
    expect(dialog).toHaveAccessibleDescription("Name und Farbe");
  });

  it("gives the marked field the focus when it opens", () => {
    render(<Editor />);
    expect(screen.getByLabelText("Name")).toHaveFocus();
  });

  it("closes on Escape and on its close button", async () => {
    const onOpenChange = vi.fn();
    const user = userEvent.setup();
    render(<Editor onOpenChange={onOpenChange} />);
    await user.keyboard("{Escape}");
    await user.click(screen.getByRole("button", { name: "Schließen" }));
    expect(onOpenChange.mock.calls).toEqual([[false], [false]]);
  });

  it("keeps the keyboard focus inside the box", async () => {
    const user = userEvent.setup();
    render(
      <>
        <button>Draußen</button>
        <Editor />
      </>,
    );
    const dialog = screen.getByRole("dialog");
    for (let i = 0; i < 6; i++) {
      await user.tab();
      expect(dialog).toContainElement(document.activeElement as HTMLElement);
    }
  });

  it("closes only the topmost of two nested frames on Escape", async () => {
    const user = userEvent.setup();
    function Nested() {
      const [inner, setInner] = useState(true);
      const [outer, setOuter] = useState(true);
      return outer ? (
        <DialogFrame open onOpenChange={setOuter} title="Außen">
          {inner && <DialogFrame open onOpenChange={setInner} title="Innen" />}
        </DialogFrame>
      ) : null;
    }
    render(<Nested />);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Innen" })).not.toBeInTheDocument();
    expect(screen.getByRole("dialog", { name: "Außen" })).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });
});
