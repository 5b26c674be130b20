import { create } from "zustand";
import type { DialogRecord } from "../types/dialogs";
import type { NodeRef } from "../types/records";

export interface UiState {
  selected: NodeRef | null;
  expanded: Record<string, boolean>;
  sidebarVisible: boolean;
  sidebarWidth: number;
  filter: string;
  paletteOpen: boolean;
  dialog: DialogRecord | null;
  fullscreen: boolean;
  // Context menus and other pop-ups currently open; native session windows must not cover them.
  openPopups: number;
  // A keyboard focus the navigator's list takes as soon as it can: its selected row, or its
  // first row.
  navigatorFocus: NavigatorFocus | null;

  select: (node: NodeRef | null) => void;
  toggleExpanded: (key: string, value?: boolean) => void;
  setSidebarVisible: (visible: boolean) => void;
  setSidebarWidth: (width: number) => void;
  setFilter: (filter: string) => void;
  setPaletteOpen: (open: boolean) => void;
  openDialog: (dialog: DialogRecord) => void;
  closeDialog: () => void;
  setFullscreen: (fullscreen: boolean) => void;
  popupOpened: () => void;
  popupClosed: () => void;
  focusNavigator: (target?: NavigatorFocus) => void;
  navigatorFocusTaken: () => void;
}

export type NavigatorFocus = "selection" | "first";

const uiStorageKey = "vantorel.ui";

type Persisted = Pick<UiState, "expanded" | "sidebarVisible" | "sidebarWidth">;

function readPersisted(): Partial<Persisted> {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(uiStorageKey) ?? "{}");
    return typeof value === "object" && value !== null && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

function writePersisted({ expanded, sidebarVisible, sidebarWidth }: Persisted): void {
  try {
    localStorage.setItem(uiStorageKey, JSON.stringify({ expanded, sidebarVisible, sidebarWidth }));
  } catch {
    // A full or disabled storage only costs the layout at the next start.
  }
}

function clampSidebarWidth(width: number): number {
  return Math.round(Math.min(560, Math.max(200, width)));
}

const stored = readPersisted();

export const useUiStore = create<UiState>()((set) => ({
  selected: null,
  expanded: stored.expanded ?? {},
  sidebarVisible: stored.sidebarVisible ?? true,
  sidebarWidth: stored.sidebarWidth ?? 280,
  filter: "",
  paletteOpen: false,
  dialog: null,
  fullscreen: false,
  openPopups: 0,
  navigatorFocus: null,

  select: (selected) => set({ selected }),
  toggleExpanded: (key, value) =>
    set((s) => ({ expanded: { ...s.expanded, [key]: value ?? !s.expanded[key] } })),
  setSidebarVisible: (sidebarVisible) => set({ sidebarVisible }),
  setSidebarWidth: (width) => set({ sidebarWidth: clampSidebarWidth(width) }),
  setFilter: (filter) => set({ filter }),
  setPaletteOpen: (paletteOpen) => set({ paletteOpen }),
  openDialog: (dialog) => set({ dialog }),
  closeDialog: () => set({ dialog: null }),
  setFullscreen: (fullscreen) => set({ fullscreen }),
  popupOpened: () => set((s) => ({ openPopups: s.openPopups + 1 })),
  popupClosed: () => set((s) => ({ openPopups: Math.max(0, s.openPopups - 1) })),
  // Only while the navigator is shown: a request it cannot take would surprise the user later.
  focusNavigator: (target = "selection") =>
    set((s) => (s.sidebarVisible && !s.fullscreen ? { navigatorFocus: target } : {})),
  navigatorFocusTaken: () => set({ navigatorFocus: null }),
}));

useUiStore.subscribe(writePersisted);
