import type { NodeRef } from "../../types/records";
import { LogoView } from "./LogoView";
import { NodeOverview } from "./NodeOverview";
import { WelcomeView } from "./WelcomeView";

export function SessionOverview({ selected }: { selected: NodeRef | null }) {
  if (!selected) return <WelcomeView />;
  if (selected.kind === "connection") return <LogoView />;
  return <NodeOverview node={{ kind: selected.kind, id: selected.id }} />;
}
