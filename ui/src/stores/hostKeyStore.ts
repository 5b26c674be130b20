import { create } from "zustand";
import { invokeCommand } from "../bridge/invokeCommand";

// The payload of "ssh://hostkey", keys as the back end sends them.
export interface HostKeyPrompt {
  sessionId: string;
  host: string;
  port: number;
  keyType: string;
  fingerprint: string;
  changed: boolean;
}

export interface HostKeyState {
  // Questions in arrival order; only the first one is shown.
  queue: HostKeyPrompt[];
  ask: (prompt: HostKeyPrompt) => void;
  // "ssh://hostkey-done": every question of that session goes, however it ended.
  done: (sessionId: string) => void;
  // Answers the shown question, only when it is still the one shown, so one click answers one.
  answer: (prompt: HostKeyPrompt, accept: boolean) => void;
}

export const useHostKeyStore = create<HostKeyState>()((set, get) => ({
  queue: [],
  ask: (prompt) => set((s) => ({ queue: [...s.queue, prompt] })),
  done: (sessionId) => set((s) => ({ queue: s.queue.filter((p) => p.sessionId !== sessionId) })),
  answer: (prompt, accept) => {
    const [first, ...rest] = get().queue;
    if (first !== prompt) return;
    set({ queue: rest });
    // The reply is not awaited: the end of the question arrives as "ssh://hostkey-done".
    invokeCommand("ssh_hostkey_answer", { sessionId: prompt.sessionId, accept }).catch(() => {});
  },
}));
