import type { HTMLAttributes } from "react";
import { cx } from "./cx";

export function Kbd({ className, ...props }: HTMLAttributes<HTMLElement>) {
  return (
    <kbd
      className={cx(
        "inline-flex h-[18px] min-w-[18px] items-center justify-center rounded-sm px-1 font-sans",
        "text-[10.5px] font-medium text-fg-subtle shadow-[inset_0_0_0_1px_var(--color-line-strong)]",
        className,
      )}
      {...props}
    />
  );
}
