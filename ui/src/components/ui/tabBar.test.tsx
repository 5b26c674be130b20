import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { expect, it } from "vitest";
import { TabBar, TabPanel } from "./tabBar";

function Editor() {
  const [tab, setTab] = useState("general");
  const tabs = [
    { value: "general", label: "Allgemein" },
    { value: "protocol", label: "SSH" },
    { value: "notes", label: "Notizen" },
  ];
  return (
    <TabBar value={tab} onValueChange={setTab} tabs={tabs}>
      <TabPanel value="general">Host und Port</TabPanel>
      <TabPanel value="protocol">Keepalive</TabPanel>
      <TabPanel value="notes">Hinweise</TabPanel>
    </TabBar>
  );
}

it("shows only the active tab's panel and moves between tabs with arrow keys and clicks", async () => {
  const user = userEvent.setup();
  render(<Editor />);
  expect(screen.getByRole("tabpanel")).toHaveTextContent("Host und Port");
  await user.tab();
  expect(screen.getByRole("tab", { name: "Allgemein" })).toHaveFocus();
  await user.keyboard("{ArrowRight}");
  expect(screen.getByRole("tab", { name: "SSH" })).toHaveAttribute("aria-selected", "true");
  expect(screen.getByRole("tabpanel")).toHaveTextContent("Keepalive");
  await user.click(screen.getByRole("tab", { name: "Notizen" }));
  expect(screen.getAllByRole("tabpanel")).toHaveLength(1);
  expect(screen.getByRole("tabpanel")).toHaveTextContent("Hinweise");
});
