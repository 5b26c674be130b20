import type { InputHTMLAttributes } from "react";
import { cx } from "./cx";

export const fieldLook =
  "w-full rounded-lg bg-app/70 px-3 text-[13px] text-fg placeholder:text-fg-subtle outline-none " +
  "shadow-[inset_0_0_0_1px_var(--color-line-strong)] transition-shadow " +
  "focus:shadow-[inset_0_0_0_1px_var(--color-accent),0_0_0_3px_var(--color-accent-soft)] " +
  "focus-visible:outline-none disabled:opacity-50 " +
  "aria-[invalid=true]:shadow-[inset_0_0_0_1px_var(--color-danger)]";

export function TextInput({
  className,
  type = "text",
  ...props
}: InputHTMLAttributes<HTMLInputElement>) {
  return (
    <input type={type} spellCheck={false} className={cx(fieldLook, "h-8", className)} {...props} />
  );
}
