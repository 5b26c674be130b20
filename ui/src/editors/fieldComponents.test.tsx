import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useTreeStore } from "../stores/treeStore";
import { CredentialSelect } from "./CredentialSelect";
import { locationOptions } from "./LocationSelect";
import { TenantDialog } from "./TenantDialog";
import { resetStores } from "../testing/testInventory";
import { testTree } from "../testing/testTree";

beforeEach(() => resetStores(testTree()));

async function optionsOf(combobox: HTMLElement) {
  combobox.focus();
  await userEvent.setup({ delay: null }).keyboard("{Enter}");
  const labels = within(screen.getByRole("listbox"))
    .getAllByRole("option")
    .map((o) => o.textContent);
  await userEvent.setup({ delay: null }).keyboard("{Escape}");
  return labels;
}

describe("CredentialSelect", () => {
  it.each([
    [
      "a connection in a folder with its own",
      "t-nord",
      "f-linux",
      "Geerbt: root Linux (von Linux)",
    ],
    ["a folder below it", "t-nord", "f-server", "Geerbt: Domänen-Admin (von Nordwerk)"],
    ["a project without any", "t-linden", "f-filiale", "Geerbt: keine – beim Verbinden abfragen"],
  ])("names what %s inherits", (_label, tenantId, folderId, text) => {
    render(
      <CredentialSelect
        tenantId={tenantId}
        value={null}
        onChange={() => {}}
        inheritFrom={{ tenantId, folderId }}
      />,
    );
    expect(screen.getByRole("combobox")).toHaveTextContent(text);
  });

  it("says so when the inherited id names no loaded credential", () => {
    const tree = testTree();
    tree.tenants[1].credentialId = "c-gone";
    resetStores(tree);
    render(
      <CredentialSelect
        tenantId="t-linden"
        value={null}
        onChange={() => {}}
        inheritFrom={{ tenantId: "t-linden", folderId: null }}
      />,
    );
    expect(screen.getByRole("combobox")).toHaveTextContent(
      "Geerbt: keine – beim Verbinden abfragen",
    );
  });

  it("offers global and own-project shared credentials, and the current value from elsewhere", async () => {
    render(
      <CredentialSelect
        tenantId="t-nord"
        value="c-linden"
        onChange={() => {}}
        inheritFrom={null}
      />,
    );
    expect(await optionsOf(screen.getByRole("combobox"))).toEqual([
      "Keine",
      "Domänen-Admin · admin",
      "root Linux · root",
      "Monitoring (global)",
      "Bäcker-Admin · chef",
    ]);
  });

  it("answers null for the inherit entry", async () => {
    const onChange = vi.fn();
    render(
      <CredentialSelect tenantId="t-nord" value="c-admin" onChange={onChange} inheritFrom={null} />,
    );
    const user = userEvent.setup({ delay: null });
    screen.getByRole("combobox").focus();
    await user.keyboard("{Enter}");
    await user.click(screen.getByRole("option", { name: "Keine" }));
    expect(onChange).toHaveBeenCalledWith(null);
  });
});

describe("locationOptions", () => {
  it("lists each project, then its folders by path, leaving out the excluded ones", () => {
    const { tenants, folders } = useTreeStore.getState();
    const options = locationOptions(tenants, folders, new Set(["f-linux"]));
    expect(options).toEqual([
      { value: "t-linden|", label: "Lindenhof" },
      { value: "t-linden|f-filiale", label: "Lindenhof / Filiale" },
      { value: "t-nord|", label: "Nordwerk" },
      { value: "t-nord|f-netz", label: "Nordwerk / Netzwerk" },
      { value: "t-nord|f-server", label: "Nordwerk / Server" },
    ]);
    expect(locationOptions(tenants, folders).map((o) => o.label)).toContain(
      "Nordwerk / Server / Linux",
    );
  });
});

describe("TenantDialog", () => {
  it("gives a new project the next colour in turn and no default credentials", () => {
    const tree = testTree();
    tree.tenants = Array.from({ length: 10 }, (_, i) => ({ ...tree.tenants[0], id: `t${i}` }));
    resetStores(tree);
    render(<TenantDialog record={{ type: "tenant", id: null }} />);
    expect(screen.getByRole("radio", { checked: true })).toHaveAccessibleName("#7c93ff");
    expect(screen.queryByText("Standard-Credentials")).not.toBeInTheDocument();
  });

  it("edits a project's default credentials and saves the trimmed name", async () => {
    const save = vi.spyOn(useTreeStore.getState(), "saveTenant");
    useTreeStore.setState({ saveTenant: save.mockResolvedValue(testTree().tenants[0]) });
    render(<TenantDialog record={{ type: "tenant", id: "t-nord" }} />);
    const user = userEvent.setup({ delay: null });
    expect(screen.getByRole("combobox", { name: /^Standard-Credentials/ })).toHaveTextContent(
      "Domänen-Admin",
    );
    const name = screen.getByLabelText(/^Name/);
    await user.clear(name);
    await user.type(name, "  Nordwerk Süd {Enter}");
    expect(save).toHaveBeenCalledWith(expect.objectContaining({ name: "Nordwerk Süd" }));
  });
});
