import { useState } from "react";
import { SelectBox } from "../components/ui/selectBox";
import { readAutolockMinutes, writeAutolockMinutes } from "../vault/autolockMinutes";
import { useVaultStore } from "../stores/vaultStore";

const autolockChoices = [
  { value: "0", label: "Nie" },
  { value: "5", label: "Nach 5 Minuten" },
  { value: "15", label: "Nach 15 Minuten" },
  { value: "30", label: "Nach 30 Minuten" },
  { value: "60", label: "Nach 1 Stunde" },
];

export function AutoLockSection() {
  const remembered = useVaultStore((s) => s.remembered);
  const [minutes, setMinutes] = useState(() => String(readAutolockMinutes()));
  return (
    <div className="flex flex-col gap-2">
      <p className="text-[12.5px] text-fg-muted">
        Sperrt den Tresor nach Inaktivität – nur, wenn keine Sitzung geöffnet ist
        {remembered ? ". Bei aktiver Desktop-Anmeldung ohne Wirkung." : "."}
      </p>
      <SelectBox
        className="w-56"
        value={minutes}
        options={autolockChoices}
        onValueChange={(value) => {
          setMinutes(value);
          writeAutolockMinutes(Number(value));
        }}
      />
    </div>
  );
}
