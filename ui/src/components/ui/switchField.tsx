import type { ReactNode } from "react";
import { ToggleSwitch, type ToggleSwitchProps } from "./toggleSwitch";

export interface SwitchFieldProps extends ToggleSwitchProps {
  help?: ReactNode;
}

export function SwitchField({ help, ...props }: SwitchFieldProps) {
  return (
    <span className="flex items-center gap-1.5">
      <ToggleSwitch {...props} />
      {help}
    </span>
  );
}
