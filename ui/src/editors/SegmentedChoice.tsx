import { cx } from "../components/ui/cx";

export interface SegmentedOption<T extends string> {
  value: T;
  label: string;
}

export interface SegmentedChoiceProps<T extends string> {
  value: T;
  onValueChange: (value: T) => void;
  options: readonly SegmentedOption<T>[];
  label: string;
}

export function SegmentedChoice<T extends string>({
  value,
  onValueChange,
  options,
  label,
}: SegmentedChoiceProps<T>) {
  return (
    <div role="radiogroup" aria-label={label} className="flex gap-1 rounded-lg bg-app/70 p-1">
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          role="radio"
          aria-checked={option.value === value}
          onClick={() => onValueChange(option.value)}
          className={cx(
            "h-7 flex-1 rounded-md text-[12.5px] font-medium outline-none transition-colors",
            "focus-visible:shadow-[0_0_0_2px_var(--color-accent-soft)]",
            option.value === value
              ? "bg-accent-strong text-white"
              : "text-fg-muted hover:bg-hover hover:text-fg",
          )}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}
