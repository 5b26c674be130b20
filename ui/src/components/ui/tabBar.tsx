import { Tabs } from "radix-ui";
import type { ReactNode } from "react";
import { cx } from "./cx";

export interface TabDef {
  value: string;
  label: string;
}

export interface TabBarProps {
  value: string;
  onValueChange: (value: string) => void;
  tabs: readonly TabDef[];
  children?: ReactNode;
  className?: string;
}

export function TabBar({ value, onValueChange, tabs, children, className }: TabBarProps) {
  return (
    <Tabs.Root
      value={value}
      onValueChange={onValueChange}
      className={cx("flex flex-col", className)}
    >
      <Tabs.List className="mb-4 flex gap-1 rounded-lg bg-app/70 p-1">
        {tabs.map((tab) => (
          <Tabs.Trigger
            key={tab.value}
            value={tab.value}
            className="h-7 flex-1 rounded-md text-[12.5px] font-medium text-fg-muted outline-none hover:text-fg data-[state=active]:bg-overlay data-[state=active]:text-fg data-[state=active]:shadow-[0_1px_2px_#0006]"
          >
            {tab.label}
          </Tabs.Trigger>
        ))}
      </Tabs.List>
      {children}
    </Tabs.Root>
  );
}

// One panel per tab value; only the active tab's panel is mounted.
export function TabPanel({
  value,
  children,
  className,
}: {
  value: string;
  children?: ReactNode;
  className?: string;
}) {
  return (
    <Tabs.Content value={value} className={cx("outline-none", className)}>
      {children}
    </Tabs.Content>
  );
}
