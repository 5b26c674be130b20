import { create } from "zustand";

// The state the help viewer shows; held in memory only.
export interface HelpState {
  open: boolean;
  topic: string;
  show: (topic?: string) => void;
  close: () => void;
}

export const useHelpStore = create<HelpState>()((set) => ({
  open: false,
  topic: "willkommen",
  show: (topic) => set((s) => ({ open: true, topic: topic ?? s.topic })),
  close: () => set({ open: false }),
}));

export function showHelp(topic?: string): void {
  useHelpStore.getState().show(topic);
}
