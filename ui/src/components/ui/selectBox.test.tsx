import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { SelectBox } from "./selectBox";

const options = [
  { value: "none", label: "Keine" },
  { value: "odd", label: "Ungerade" },
  { value: "even", label: "Gerade" },
];

function Parity({ initial, onChange }: { initial: string; onChange: (v: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <SelectBox
      value={value}
      onValueChange={(v) => {
        setValue(v);
        onChange(v);
      }}
      options={options}
      placeholder="Bitte wählen"
    />
  );
}

describe("SelectBox", () => {
  it("shows the chosen option's label, or the placeholder", () => {
    const { unmount } = render(<Parity initial="odd" onChange={() => {}} />);
    expect(screen.getByRole("combobox")).toHaveTextContent("Ungerade");
    unmount();
    render(<Parity initial="" onChange={() => {}} />);
    expect(screen.getByRole("combobox")).toHaveTextContent("Bitte wählen");
  });

  it("is chosen from with the keyboard", async () => {
    const onChange = vi.fn();
    const user = userEvent.setup();
    render(<Parity initial="none" onChange={onChange} />);
    await user.tab();
    await user.keyboard("{Enter}");
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    await user.keyboard("{ArrowDown}{ArrowDown}{Enter}");
    expect(onChange).toHaveBeenLastCalledWith("even");
    expect(screen.queryByRole("listbox")).not.toBeInTheDocument();
    expect(screen.getByRole("combobox")).toHaveTextContent("Gerade");
  });

  it("closes on Escape without a choice", async () => {
    const onChange = vi.fn();
    const user = userEvent.setup();
    render(<Parity initial="none" onChange={onChange} />);
    await user.tab();
    await user.keyboard("{Enter}{ArrowDown}{Escape}");
    expect(screen.queryByRole("listbox")).not.toBeInTheDocument();
    expect(onChange).not.toHaveBeenCalled();
  });
});
