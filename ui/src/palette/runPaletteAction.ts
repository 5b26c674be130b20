import { AppCommands } from "../commands/appCommands";
import { showHelp } from "../help/helpStore";
import { openCredentialsManager } from "../navigator/openCredentialsManager";
import { useUiStore } from "../stores/uiStore";
import type { PaletteAction, PaletteCommand } from "./paletteItems";

function runCommand(command: PaletteCommand): void {
  const selected = useUiStore.getState().selected;
  switch (command.type) {
    case "newConnection":
      return AppCommands.newConnection(selected, command.protocol);
    case "newFolder":
      return AppCommands.newFolder();
    case "newTenant":
      return AppCommands.newTenant();
    case "credentials":
      return openCredentialsManager(selected);
    case "import":
      return AppCommands.openImport();
    case "sidebar":
      return AppCommands.toggleSidebar();
    case "settings":
      return useUiStore.getState().openDialog({ type: "settings" });
    case "lock":
      return void AppCommands.lockVault();
    case "help":
      return showHelp();
  }
}

export function runPaletteAction(action: PaletteAction): void {
  switch (action.type) {
    case "connect":
      return AppCommands.connect(action.connectionId);
    case "activate":
      return AppCommands.activate(action.ref);
    case "command":
      return runCommand(action.command);
    case "helpTopic":
      return showHelp(action.topicId);
  }
}
