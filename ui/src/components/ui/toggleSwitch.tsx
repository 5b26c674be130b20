import { Switch } from "radix-ui";
import { useId, type ReactNode } from "react";
import { cx } from "./cx";

export interface ToggleSwitchProps {
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  label: ReactNode;
  disabled?: boolean;
  className?: string;
}

export function ToggleSwitch({
  checked,
  onCheckedChange,
  label,
  disabled,
  className,
}: ToggleSwitchProps) {
  const id = useId();
  return (
    <span className={cx("inline-flex items-center gap-2.5", disabled && "opacity-50", className)}>
      <Switch.Root
        id={id}
        checked={checked}
        onCheckedChange={onCheckedChange}
        disabled={disabled}
        className="relative h-[18px] w-8 shrink-0 rounded-full bg-overlay transition-colors data-[state=checked]:bg-accent-strong"
      >
        <Switch.Thumb className="block size-3.5 translate-x-0.5 rounded-full bg-white transition-transform duration-150 data-[state=checked]:translate-x-4" />
      </Switch.Root>
      <label htmlFor={id} className="text-[13px] text-fg">
        {label}
      </label>
    </span>
  );
}
