import { create } from "zustand";
import { BackendApi } from "../bridge/backendApi";
import { errorText } from "../bridge/errorText";
import type { VaultStatus } from "../types/records";

export interface VaultState {
  initialized: boolean;
  unlocked: boolean;
  remembered: boolean;
  // A status has arrived, or asking for it has failed, at least once.
  checked: boolean;
  // The text of the last failed status query; empty once a status arrives.
  statusError: string;
  // Set by a lock by hand; keeps the vault screen from unlocking with the remembered key.
  manuallyLocked: boolean;

  refresh: () => Promise<VaultStatus>;
  setManuallyLocked: (value: boolean) => void;
}

export const useVaultStore = create<VaultState>()((set) => ({
  initialized: false,
  unlocked: false,
  remembered: false,
  checked: false,
  statusError: "",
  manuallyLocked: false,

  // A failure keeps the last status, is kept for the vault screen and goes to the caller; the
  // frame then shows that screen rather than waiting for a status that will not come.
  refresh: async () => {
    let status: VaultStatus;
    try {
      status = await BackendApi.vaultStatus();
    } catch (error) {
      set({ checked: true, statusError: errorText(error) });
      throw error;
    }
    set({
      initialized: status.initialized,
      unlocked: status.unlocked,
      remembered: status.remembered,
      checked: true,
      statusError: "",
    });
    return status;
  },
  setManuallyLocked: (manuallyLocked) => set({ manuallyLocked }),
}));
