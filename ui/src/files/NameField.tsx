import { useRef } from "react";
import { cx } from "../components/ui/cx";

export interface NameFieldProps {
  initial: string;
  onCommit: (name: string) => void;
  onCancel: () => void;
  className?: string;
}

// The part of a name before its extension: "a.tar.gz" selects "a.tar", ".bashrc" all of it.
export function baseNameEnd(name: string): number {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? dot : name.length;
}

// An in-place name editor: Enter commits, Escape cancels, leaving the field commits once.
export function NameField({ initial, onCommit, onCancel, className }: NameFieldProps) {
  const done = useRef(false);
  const finish = (commit: boolean, value: string) => {
    if (done.current) return;
    done.current = true;
    if (commit) onCommit(value);
    else onCancel();
  };
  return (
    <input
      aria-label="Name"
      autoFocus
      spellCheck={false}
      defaultValue={initial}
      className={cx(
        "h-[22px] min-w-0 flex-1 rounded bg-app px-1.5 text-[13px] text-fg outline-none",
        "shadow-[inset_0_0_0_1px_var(--color-accent)]",
        className,
      )}
      onFocus={(event) => event.currentTarget.setSelectionRange(0, baseNameEnd(initial))}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Enter") {
          event.preventDefault();
          finish(true, event.currentTarget.value);
        } else if (event.key === "Escape") {
          event.preventDefault();
          finish(false, event.currentTarget.value);
        }
      }}
      onBlur={(event) => finish(true, event.currentTarget.value)}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
    />
  );
}
