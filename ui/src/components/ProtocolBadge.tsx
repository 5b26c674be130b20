import { cx } from "./ui/cx";
import type { Protocol } from "../types/records";
import { ProtocolIcon, protocolColor } from "./ProtocolIcon";

export function ProtocolBadge({
  protocol,
  size = 40,
  className,
}: {
  protocol: Protocol;
  size?: number;
  className?: string;
}) {
  return (
    <span
      className={cx(
        "relative inline-flex shrink-0 items-center justify-center rounded-lg",
        className,
      )}
      style={{ width: size, height: size }}
    >
      <span
        className="absolute inset-0 rounded-[inherit] opacity-10"
        style={{ background: protocolColor(protocol) }}
      />
      <ProtocolIcon protocol={protocol} size={Math.round(size * 0.48)} />
    </span>
  );
}
