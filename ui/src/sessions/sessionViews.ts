import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import type { Protocol } from "../types/records";
import type { SessionViewProps } from "./sessionViewProps";

export type SessionView = LazyExoticComponent<ComponentType<SessionViewProps>>;

// One view per protocol, each loaded as its own chunk on first use. The protocol views land
// with their session subsystems; a protocol without one reports that it is not available.
export const sessionViews: Partial<Record<Protocol, SessionView>> = {
  ssh: lazy(() => import("./TerminalSession")),
  web: lazy(() => import("./WebSession")),
  telnet: lazy(() => import("./TerminalSession")),
  serial: lazy(() => import("./TerminalSession")),
  sftp: lazy(() => import("./SftpView")),
  rdp: lazy(() => import("./RdpPanel")),
  vnc: lazy(() => import("./VncSession")),
};
