import { useState } from "react";
import { brand } from "../brand/brand";
import { ToggleSwitch } from "../components/ui/toggleSwitch";
import { webExternalKey } from "../commands/webExternal";

function readExternal(): boolean {
  try {
    return localStorage.getItem(webExternalKey) === "1";
  } catch {
    return false;
  }
}

export function WebSection() {
  const [external, setExternal] = useState(readExternal);
  return (
    <div className="flex flex-col gap-2">
      <ToggleSwitch
        checked={external}
        onCheckedChange={(checked) => {
          setExternal(checked);
          try {
            localStorage.setItem(webExternalKey, checked ? "1" : "0");
          } catch {
            // The switch still shows the choice; it holds for this run only.
          }
        }}
        label={`Im Standardbrowser öffnen statt in ${brand.short}`}
      />
      <p className="text-[12.5px] text-fg-muted">
        Gilt für alle Web-Verbindungen, die unter „Öffnen in“ auf „Wie in den Einstellungen“ stehen.
        Nur auf diesem PC.
      </p>
    </div>
  );
}
