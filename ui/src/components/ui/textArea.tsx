import type { TextareaHTMLAttributes } from "react";
import { cx } from "./cx";
import { fieldLook } from "./textInput";

export function TextArea({ className, ...props }: TextareaHTMLAttributes<HTMLTextAreaElement>) {
  return (
    <textarea
      spellCheck={false}
      className={cx(fieldLook, "min-h-24 resize-none py-2", className)}
      {...props}
    />
  );
}
