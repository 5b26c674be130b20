import { X } from "lucide-react";
import { Dialog } from "radix-ui";
import { useState, type ReactNode } from "react";
import { returnFocus } from "../../keyboard/focusReturn";
import { cx } from "./cx";

export interface DialogFrameProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  icon?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  width?: number;
  className?: string;
}

// A press or focus outside the box must not throw away what the user typed.
const stayOpen = (event: Event) => event.preventDefault();

// Mark a control with data-autofocus to give it the focus when the dialog opens.
function focusMarkedField(event: Event) {
  const marked = (event.currentTarget as HTMLElement).querySelector<HTMLElement>(
    "[data-autofocus]",
  );
  if (!marked) return;
  event.preventDefault();
  marked.focus();
}

export function DialogFrame({
  open,
  onOpenChange,
  title,
  description,
  icon,
  children,
  footer,
  width = 520,
  className,
}: DialogFrameProps) {
  // Read on the first render, before any control of the dialog has taken the focus.
  const [opener] = useState(() => document.activeElement);
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 animate-fade-in bg-black/45 backdrop-blur-[3px]" />
        <Dialog.Content
          onPointerDownOutside={stayOpen}
          onInteractOutside={stayOpen}
          onOpenAutoFocus={focusMarkedField}
          onCloseAutoFocus={(event) => {
            // The dialogs open from the store, not from a trigger Radix could return to.
            event.preventDefault();
            returnFocus(opener);
          }}
          {...(description === undefined && { "aria-describedby": undefined })}
          style={{ width }}
          className={cx(
            "fixed left-1/2 top-1/2 z-50 flex max-h-[85vh] max-w-[calc(100vw-48px)] flex-col",
            "-translate-x-1/2 -translate-y-1/2",
            "animate-pop-in rounded-2xl bg-surface-2 shadow-dialog outline-none",
            className,
          )}
        >
          <div className="flex shrink-0 items-start gap-3 px-5 pb-3 pt-4">
            {icon && (
              <div className="flex size-9 shrink-0 items-center justify-center rounded-lg bg-accent-soft text-accent">
                {icon}
              </div>
            )}
            <div className="min-w-0 flex-1 pt-0.5">
              <Dialog.Title className="text-[15px] font-semibold text-fg">{title}</Dialog.Title>
              {description !== undefined && (
                <Dialog.Description className="mt-1 text-[12.5px] text-fg-muted">
                  {description}
                </Dialog.Description>
              )}
            </div>
            <Dialog.Close
              aria-label="Schließen"
              className="-mr-1.5 inline-flex size-7 shrink-0 items-center justify-center rounded-md text-fg-muted hover:bg-hover hover:text-fg"
            >
              <X className="size-4" />
            </Dialog.Close>
          </div>
          {children !== undefined && (
            <div className="min-h-0 flex-1 overflow-y-auto px-5 pb-5 pt-1">{children}</div>
          )}
          {footer !== undefined && (
            <div className="flex shrink-0 items-center justify-end gap-2 border-t border-line px-5 py-3">
              {footer}
            </div>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
