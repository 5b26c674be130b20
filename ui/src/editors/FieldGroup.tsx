import { useId, type ReactNode } from "react";

export interface FieldGroupProps {
  label: string;
  help?: ReactNode;
  children: ReactNode;
}

// A captioned row for controls made of several buttons: a label element around them would
// press the first button whenever the caption is clicked.
export function FieldGroup({ label, help, children }: FieldGroupProps) {
  const id = useId();
  return (
    <div role="group" aria-labelledby={id} className="flex flex-col gap-1.5">
      <span className="flex items-center gap-1.5 text-[12px] font-medium text-fg-muted">
        <span id={id}>{label}</span>
        {help}
      </span>
      {children}
    </div>
  );
}
