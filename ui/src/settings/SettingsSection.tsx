import type { ReactNode } from "react";
import { HelpHint } from "../help/HelpHint";

export interface SettingsSectionProps {
  heading: string;
  help: string;
  topic: string;
  children: ReactNode;
}

export function SettingsSection({ heading, help, topic, children }: SettingsSectionProps) {
  return (
    <section aria-label={heading} className="flex flex-col gap-3">
      <h3 className="flex items-center gap-1.5 text-[11px] font-semibold uppercase tracking-wide text-fg-subtle">
        {heading}
        <HelpHint text={help} topic={topic} />
      </h3>
      {children}
    </section>
  );
}
