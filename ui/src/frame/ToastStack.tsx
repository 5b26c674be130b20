import { CircleAlert, CircleCheck, Info, X } from "lucide-react";
import type { ReactNode } from "react";
import { useToastStore, type ToastKind } from "../stores/toastStore";

const looks: Record<ToastKind, { icon: ReactNode; bar: string }> = {
  success: { icon: <CircleCheck aria-hidden="true" className="size-4 text-ok" />, bar: "bg-ok" },
  error: {
    icon: <CircleAlert aria-hidden="true" className="size-4 text-danger" />,
    bar: "bg-danger",
  },
  info: { icon: <Info aria-hidden="true" className="size-4 text-accent" />, bar: "bg-accent" },
};

export function ToastStack() {
  const toasts = useToastStore((s) => s.toasts);
  const dismiss = useToastStore((s) => s.dismiss);
  return (
    // The column stays below the title bar with its window buttons: toasts shrink to fit it, and a
    // long message scrolls inside its few lines.
    <div className="pointer-events-none fixed bottom-10 right-4 top-12 z-[75] flex w-[360px] flex-col justify-end gap-2">
      {toasts.map((toast) => (
        <div
          key={toast.id}
          role={toast.kind === "error" ? "alert" : "status"}
          data-native-cutout
          data-toast={toast.kind}
          className="pointer-events-auto relative flex min-h-0 animate-pop-in items-start gap-2.5 overflow-hidden rounded-xl bg-elevated/95 py-2.5 pl-3.5 pr-2 shadow-pop backdrop-blur-xl"
        >
          <span className={`absolute inset-y-0 left-0 w-[3px] ${looks[toast.kind].bar}`} />
          <span className="mt-px">{looks[toast.kind].icon}</span>
          <p className="max-h-[6.5em] min-w-0 flex-1 select-text overflow-y-auto text-[12.5px] leading-[1.3] text-fg [overflow-wrap:anywhere]">
            {toast.message}
          </p>
          <button
            type="button"
            aria-label="Schließen"
            onClick={() => dismiss(toast.id)}
            className="inline-flex size-5 shrink-0 items-center justify-center rounded text-fg-muted hover:bg-hover hover:text-fg"
          >
            <X className="size-3.5" />
          </button>
        </div>
      ))}
    </div>
  );
}
