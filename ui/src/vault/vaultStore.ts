import { create } from "zustand";
import { BackendApi } from "../bridge/backendApi";
import type { VaultStatus } from "../types/records";

export interface VaultState {
  initialized: boolean;
  unlocked: boolean;
  remembered: boolean;
  // A status has arrived at least once.
  checked: boolean;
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
  manuallyLocked: false,

  // A failure leaves the store as it was and goes to the caller.
  refresh: async () => {
    const status = await BackendApi.vaultStatus();
    set({
      initialized: status.initialized,
      unlocked: status.unlocked,
      remembered: status.remembered,
      checked: true,
    });
    return status;
  },
  setManuallyLocked: (manuallyLocked) => set({ manuallyLocked }),
}));
