import { create } from "zustand";

export type HelpView = "inhalt" | "index" | "suche";

const historyLimit = 50;

// The state the help viewer shows; held in memory only.
export interface HelpState {
  open: boolean;
  topic: string;
  view: HelpView;
  query: string;
  back: string[];
  forward: string[];
  show: (topic?: string, view?: HelpView) => void;
  close: () => void;
  go: (topic: string) => void;
  goBack: () => void;
  goForward: () => void;
  setView: (view: HelpView) => void;
  setQuery: (query: string) => void;
}

export const useHelpStore = create<HelpState>()((set) => ({
  open: false,
  topic: "willkommen",
  view: "inhalt",
  query: "",
  back: [],
  forward: [],

  show: (topic, view) =>
    set((s) => {
      const next = topic ?? s.topic;
      const shownView = view ?? (s.view === "suche" && topic === undefined ? "suche" : "inhalt");
      const moved = s.open && next !== s.topic;
      return {
        open: true,
        topic: next,
        view: shownView,
        ...(moved && { back: [...s.back, s.topic], forward: [] }),
      };
    }),
  close: () => set({ open: false }),
  go: (topic) =>
    set((s) =>
      topic === s.topic
        ? {}
        : { topic, back: [...s.back, s.topic].slice(-historyLimit), forward: [] },
    ),
  goBack: () =>
    set((s) =>
      s.back.length === 0
        ? {}
        : {
            topic: s.back[s.back.length - 1],
            back: s.back.slice(0, -1),
            forward: [s.topic, ...s.forward],
          },
    ),
  goForward: () =>
    set((s) =>
      s.forward.length === 0
        ? {}
        : { topic: s.forward[0], forward: s.forward.slice(1), back: [...s.back, s.topic] },
    ),
  setView: (view) => set({ view }),
  setQuery: (query) =>
    set((s) => ({
      query,
      view: query.trim() !== "" ? "suche" : s.view === "suche" ? "inhalt" : s.view,
    })),
}));

export function showHelp(topic?: string): void {
  useHelpStore.getState().show(topic);
}
