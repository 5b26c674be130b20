import { useEffect, useState } from "react";
import { invokeCommand } from "../bridge/invokeCommand";
import { isDesktopApp } from "../bridge/shell";
import { Button } from "../components/ui/button";

async function serialPorts(): Promise<string[]> {
  if (!isDesktopApp) return [];
  try {
    return await invokeCommand<string[]>("serial_ports");
  } catch {
    return [];
  }
}

export function SerialPortHint({ onPick }: { onPick: (port: string) => void }) {
  const [ports, setPorts] = useState<string[] | null>(null);
  useEffect(() => {
    let current = true;
    void serialPorts().then((found) => current && setPorts(found));
    return () => {
      current = false;
    };
  }, []);

  if (ports === null) return null;
  if (ports.length === 0)
    return (
      <span className="text-[11.5px] text-fg-subtle">Keine seriellen Schnittstellen gefunden.</span>
    );
  return (
    <span className="flex flex-wrap items-center gap-1.5 text-[11.5px] text-fg-subtle">
      Gefunden:
      {ports.map((port) => (
        <Button key={port} size="sm" onClick={() => onPick(port)}>
          {port}
        </Button>
      ))}
    </span>
  );
}
