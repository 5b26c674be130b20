import type { ReactNode } from "react";
import { cx } from "./cx";

export interface FieldProps {
  label: ReactNode;
  help?: ReactNode;
  hint?: ReactNode;
  // Shown under the control instead of the hint while the value is refused.
  error?: ReactNode;
  errorId?: string;
  className?: string;
  children: ReactNode;
}

// A label element, so that clicking the caption focuses the control inside it.
export function Field({ label, help, hint, error, errorId, className, children }: FieldProps) {
  return (
    <label className={cx("flex flex-col gap-1.5", className)}>
      <span className="flex items-center gap-1.5 text-[12px] font-medium text-fg-muted">
        {label}
        {help}
      </span>
      {children}
      {error ? (
        <span id={errorId} className="text-[11.5px] text-danger">
          {error}
        </span>
      ) : (
        hint && <span className="text-[11.5px] text-fg-subtle">{hint}</span>
      )}
    </label>
  );
}
