import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import type { Protocol } from "../types/records";
import type { SessionViewProps } from "./sessionViewProps";

export type SessionView = LazyExoticComponent<ComponentType<SessionViewProps>>;

// One view per protocol, each loaded as its own chunk on first use. The protocol views land
// with their session subsystems; a protocol without one reports that it is not available.
export const sessionViews: Partial<Record<Protocol, SessionView>> = {
  ssh: lazy(() => import("./terminal/TerminalView")),
  web: lazy(() => import("./web/WebView")),
  telnet: lazy(() => import("./terminal/TerminalView")),
  serial: lazy(() => import("./terminal/TerminalView")),
  sftp: lazy(() => import("./sftp/SftpView")),
  rdp: lazy(() => import("./rdp/RdpView")),
  vnc: lazy(() => import("./vnc/VncView")),
};
