import { Check, ChevronDown } from "lucide-react";
import { Select } from "radix-ui";
import type { ReactNode } from "react";
import { cx } from "./cx";

export interface SelectOption {
  value: string;
  label: string;
  icon?: ReactNode;
}

export interface SelectBoxProps {
  value: string;
  onValueChange: (value: string) => void;
  options: readonly SelectOption[];
  placeholder?: string;
  className?: string;
  disabled?: boolean;
}

export function SelectBox({
  value,
  onValueChange,
  options,
  placeholder,
  className,
  disabled,
}: SelectBoxProps) {
  return (
    <Select.Root value={value} onValueChange={onValueChange} disabled={disabled}>
      <Select.Trigger
        className={cx(
          "flex h-8 w-full items-center gap-2 rounded-lg bg-app/70 px-3 text-left text-[13px] text-fg",
          "shadow-[inset_0_0_0_1px_var(--color-line-strong)] outline-none",
          "focus-visible:shadow-[inset_0_0_0_1px_var(--color-accent),0_0_0_3px_var(--color-accent-soft)]",
          "focus-visible:outline-none disabled:opacity-50 data-[placeholder]:text-fg-muted",
          className,
        )}
      >
        <span className="min-w-0 flex-1 truncate">
          <Select.Value placeholder={placeholder} />
        </span>
        <Select.Icon>
          <ChevronDown className="size-4 text-fg-muted" />
        </Select.Icon>
      </Select.Trigger>
      <Select.Portal>
        <Select.Content
          position="popper"
          sideOffset={6}
          className="z-[70] max-h-80 min-w-[var(--radix-select-trigger-width)] overflow-hidden rounded-xl bg-elevated/95 shadow-pop backdrop-blur-xl animate-pop-in"
        >
          <Select.Viewport className="p-1.5">
            {options.map((option) => (
              <Select.Item
                key={option.value}
                value={option.value}
                className="flex h-8 select-none items-center gap-2 rounded-md px-2 text-[13px] text-fg outline-none data-[highlighted]:bg-accent data-[highlighted]:text-white"
              >
                {option.icon}
                <Select.ItemText>{option.label}</Select.ItemText>
                <Select.ItemIndicator className="ml-auto">
                  <Check className="size-3.5" />
                </Select.ItemIndicator>
              </Select.Item>
            ))}
          </Select.Viewport>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}
