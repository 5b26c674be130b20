import {
  Cable,
  FolderSync,
  Globe,
  Monitor,
  MonitorSmartphone,
  SquareTerminal,
  type LucideIcon,
} from "lucide-react";
import { cx } from "./ui/cx";
import type { Protocol } from "../types/records";

const symbols: Record<Protocol, LucideIcon> = {
  ssh: SquareTerminal,
  telnet: SquareTerminal,
  sftp: FolderSync,
  rdp: Monitor,
  vnc: MonitorSmartphone,
  serial: Cable,
  web: Globe,
};

export const protocolColor = (protocol: Protocol) => `var(--color-proto-${protocol})`;

export function ProtocolIcon({
  protocol,
  size = 15,
  className,
}: {
  protocol: Protocol;
  size?: number;
  className?: string;
}) {
  const Symbol = symbols[protocol];
  return (
    <Symbol
      aria-hidden="true"
      size={size}
      strokeWidth={1.75}
      style={{ color: protocolColor(protocol) }}
      className={cx("shrink-0", className)}
    />
  );
}
