import { Tooltip as TooltipPrimitive } from "radix-ui";
import type { SyntheticEvent } from "react";
import { showHelp } from "./helpStore";

export interface HelpHintProps {
  text: string;
  topic?: string;
  side?: "top" | "right" | "bottom" | "left";
}

// Inside a field label a click must neither focus the field nor toggle a switch. Not a <button>:
// a label names its first labelable element, which must stay the field's own control.
const keepFromLabel = (event: SyntheticEvent) => {
  event.preventDefault();
  event.stopPropagation();
};

export function HelpHint({ text, topic, side = "top" }: HelpHintProps) {
  return (
    <TooltipPrimitive.Provider delayDuration={150}>
      <TooltipPrimitive.Root>
        <TooltipPrimitive.Trigger asChild>
          <span
            role="button"
            tabIndex={-1}
            aria-label={`Hilfe: ${text}`}
            onPointerDown={(event) => event.stopPropagation()}
            onClick={(event) => {
              keepFromLabel(event);
              showHelp(topic);
            }}
            className="inline-flex size-4 shrink-0 items-center justify-center rounded-full text-[10px] font-semibold text-fg-subtle shadow-[inset_0_0_0_1px_var(--color-line-strong)] outline-none hover:text-accent focus-visible:text-accent"
          >
            ?
          </span>
        </TooltipPrimitive.Trigger>
        <TooltipPrimitive.Portal>
          <TooltipPrimitive.Content
            side={side}
            sideOffset={6}
            collisionPadding={12}
            className="z-[80] max-w-[300px] animate-fade-in rounded-md bg-overlay px-2.5 py-1.5 text-[11.5px] text-fg shadow-pop"
          >
            {text}
            {topic && (
              <span className="mt-1 block text-fg-subtle">Klicken für ausführliche Hilfe · F1</span>
            )}
          </TooltipPrimitive.Content>
        </TooltipPrimitive.Portal>
      </TooltipPrimitive.Root>
    </TooltipPrimitive.Provider>
  );
}
