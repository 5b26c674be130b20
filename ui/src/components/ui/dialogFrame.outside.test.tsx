import { fireEvent, render, screen } from "@testing-library/react";
import userEvent, { PointerEventsCheckLevel } from "@testing-library/user-event";
import { expect, it, vi } from "vitest";
import { DialogFrame } from "./dialogFrame";
import { TextInput } from "./textInput";

// In a file of its own: user-event keeps pointer state on the document between tests, and a
// press outside the modal only reaches the primitive from a fresh pointer.
it("stays open with its input when the overlay is clicked", async () => {
  const onOpenChange = vi.fn();
  render(
    <DialogFrame open onOpenChange={onOpenChange} title="Projekt bearbeiten">
      <TextInput aria-label="Name" />
    </DialogFrame>,
  );
  fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Nordwerk" } });
  // The modal makes the page behind it inert to the pointer; press there all the same.
  await userEvent.setup({ pointerEventsCheck: PointerEventsCheckLevel.Never }).click(document.body);
  expect(onOpenChange).not.toHaveBeenCalled();
  expect(screen.getByLabelText("Name")).toHaveValue("Nordwerk");
});
