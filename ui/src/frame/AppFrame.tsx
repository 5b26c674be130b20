import { useEffect, useRef } from "react";
import { BackendApi } from "../bridge/backendApi";
import { errorText } from "../bridge/errorText";
import { Spinner } from "../components/ui/spinner";
import { HelpViewer } from "../help/HelpViewer";
import { Navigator } from "../navigator/Navigator";
import { CommandPalette } from "../palette/CommandPalette";
import { HostKeyDialog } from "../sessions/HostKeyDialog";
import { SessionArea } from "../sessions/SessionArea";
import { notify } from "../stores/toastStore";
import { useTreeStore } from "../stores/treeStore";
import { useUiStore } from "../stores/uiStore";
import { installAutoLock } from "../vault/installAutoLock";
import { useVaultStore } from "../stores/vaultStore";
import { VaultScreen } from "../vault/VaultScreen";
import { AccentBorder } from "./AccentBorder";
import { DialogHost } from "./DialogHost";
import { installGlobalShortcuts } from "./globalShortcuts";
import { installHelpKey } from "./helpKey";
import { installReloadGuard } from "./reloadGuard";
import { StatusBar } from "./StatusBar";
import { TitleBar } from "./TitleBar";
import { ToastStack } from "./ToastStack";

export const inventoryLoadedMark = "vantorel:inventory-loaded";

// A user-timing mark the moment a loaded inventory lands in the store, before anything renders
// it, so the time to the navigator's paint can be measured in the running program.
function markLoadedInventory(): () => void {
  // A load replaces all four lists at once; a save replaces one.
  return useTreeStore.subscribe((state, previous) => {
    if (state.tenants !== previous.tenants && state.connections !== previous.connections)
      performance.mark(inventoryLoadedMark);
  });
}

async function startUp(): Promise<void> {
  const vault = useVaultStore.getState();
  try {
    const status = await vault.refresh();
    if (status.initialized && !status.unlocked && (await BackendApi.vaultUnlockRemembered()))
      await vault.refresh();
  } catch (error) {
    notify.error(errorText(error));
  }
  // A restore that a crash cut off was settled before this start: the back end says so once.
  try {
    const notice = await BackendApi.backupRestoreNotice();
    if (notice) notify.info(notice);
  } catch (error) {
    notify.error(errorText(error));
  }
}

// The page's context menu only where text can be edited; the program's own menus open on
// their elements.
function keepNativeMenuToFields(event: MouseEvent): void {
  const target = event.target;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) return;
  event.preventDefault();
}

export function AppFrame() {
  const checked = useVaultStore((s) => s.checked);
  const unlocked = useVaultStore((s) => s.unlocked);
  const sidebarVisible = useUiStore((s) => s.sidebarVisible);
  const fullscreen = useUiStore((s) => s.fullscreen);
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void startUp();
  }, []);
  useEffect(markLoadedInventory, []);
  useEffect(() => {
    if (!unlocked) return;
    // The password field is gone with the vault screen; the keyboard goes on in the navigator.
    useUiStore.getState().focusNavigator();
    useTreeStore
      .getState()
      .load()
      .catch((error: unknown) => notify.error(errorText(error)));
  }, [unlocked]);
  useEffect(() => (unlocked ? installGlobalShortcuts() : undefined), [unlocked]);
  installAutoLock(unlocked);
  useEffect(installHelpKey, []);
  useEffect(() => (import.meta.env.PROD ? installReloadGuard() : undefined), []);
  useEffect(() => {
    window.addEventListener("contextmenu", keepNativeMenuToFields);
    return () => window.removeEventListener("contextmenu", keepNativeMenuToFields);
  }, []);

  return (
    <div className="flex h-full flex-col">
      {!fullscreen && <TitleBar unlocked={unlocked} />}
      <div className="flex min-h-0 flex-1">
        {!checked ? (
          <div className="flex flex-1 items-center justify-center text-fg-muted">
            <Spinner className="size-6" />
          </div>
        ) : unlocked ? (
          <>
            {sidebarVisible && !fullscreen && <Navigator />}
            <SessionArea />
          </>
        ) : (
          <VaultScreen />
        )}
      </div>
      {!fullscreen && <StatusBar />}
      {unlocked && (
        <>
          <CommandPalette />
          <DialogHost />
          <HostKeyDialog />
        </>
      )}
      <HelpViewer />
      <ToastStack />
      <AccentBorder />
    </div>
  );
}
