import { Check } from "lucide-react";
import { cx } from "../components/ui/cx";
import { tenantColors } from "./tenantColors";

export interface TenantColorPickerProps {
  value: string | null;
  onChange: (color: string) => void;
}

export function TenantColorPicker({ value, onChange }: TenantColorPickerProps) {
  return (
    <div role="radiogroup" className="flex flex-wrap gap-2">
      {tenantColors.map((color) => {
        const chosen = color === value;
        return (
          <button
            key={color}
            type="button"
            role="radio"
            aria-checked={chosen}
            aria-label={color}
            onClick={() => onChange(color)}
            style={{ backgroundColor: color }}
            className={cx(
              "flex size-7 items-center justify-center rounded-full outline-none transition-shadow",
              "focus-visible:shadow-[0_0_0_3px_var(--color-accent-soft)]",
              chosen && "shadow-[0_0_0_2px_var(--color-surface-2),0_0_0_4px_#fff]",
            )}
          >
            {chosen && <Check className="size-4 text-white" strokeWidth={3} />}
          </button>
        );
      })}
    </div>
  );
}
