import type { SessionState } from "../stores/sessionStore";
import { cx } from "./ui/cx";

const look: Record<SessionState, string> = {
  connected: "bg-ok shadow-[0_0_0_3px_#3ccf9133]",
  connecting: "bg-warn animate-pulse-dot",
  disconnected: "bg-fg-subtle",
  error: "bg-danger shadow-[0_0_0_3px_#f26d6d33]",
};

export function StateDot({ state, className }: { state: SessionState; className?: string }) {
  return (
    <span className={cx("inline-block size-[7px] shrink-0 rounded-full", look[state], className)} />
  );
}
