import { BackendApi } from "../bridge/backendApi";
import { errorText } from "../bridge/errorText";
import { ToggleSwitch } from "../components/ui/toggleSwitch";
import { notify } from "../stores/toastStore";
import { useVaultStore } from "../stores/vaultStore";

// The switch shows the store's value, so a failed change leaves it where it was.
export function DesktopLoginSection() {
  const remembered = useVaultStore((s) => s.remembered);
  const change = async (enabled: boolean) => {
    try {
      await BackendApi.vaultSetRemember(enabled);
      await useVaultStore.getState().refresh();
      notify.success(
        enabled
          ? "Tresor wird künftig mit der Desktop-Anmeldung entsperrt."
          : "Entsperren mit der Desktop-Anmeldung ist abgeschaltet.",
      );
    } catch (error) {
      notify.error(errorText(error));
    }
  };
  return (
    <div className="flex flex-col gap-2">
      <ToggleSwitch
        label="Tresor auf diesem PC automatisch mit der Desktop-Anmeldung entsperren"
        checked={remembered}
        onCheckedChange={(enabled) => void change(enabled)}
      />
      <p className="text-[11.5px] text-fg-subtle">
        Der Schlüssel ist im Schlüsselbund Ihres Benutzerkontos abgelegt und funktioniert nur auf
        diesem PC.
      </p>
    </div>
  );
}
