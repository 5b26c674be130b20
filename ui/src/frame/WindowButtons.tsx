import { useEffect, useState, type ReactNode } from "react";
import { cx } from "../components/ui/cx";
import { Tooltip } from "../components/ui/tooltip";
import { windowControls } from "../bridge/windowControls";

function CaptionButton({
  label,
  onClick,
  danger = false,
  children,
}: {
  label: string;
  onClick: () => void;
  danger?: boolean;
  children: ReactNode;
}) {
  return (
    <Tooltip content={label}>
      <button
        type="button"
        aria-label={label}
        onClick={onClick}
        className={cx(
          "inline-flex h-10 w-[46px] items-center justify-center text-fg-muted transition-colors",
          danger ? "hover:bg-[#e5484d] hover:text-white" : "hover:bg-hover hover:text-fg",
        )}
      >
        <svg
          viewBox="0 0 10 10"
          className="size-2.5"
          fill="none"
          stroke="currentColor"
          strokeWidth="1"
        >
          {children}
        </svg>
      </button>
    </Tooltip>
  );
}

export function WindowButtons() {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    const query = () => void windowControls.isMaximized().then(setMaximized);
    query();
    window.addEventListener("resize", query);
    return () => window.removeEventListener("resize", query);
  }, []);
  return (
    <div className="flex shrink-0 items-stretch">
      <CaptionButton label="Minimieren" onClick={() => void windowControls.minimize()}>
        <path d="M0 5.5h10" />
      </CaptionButton>
      <CaptionButton
        label={maximized ? "Wiederherstellen" : "Maximieren"}
        onClick={() => void windowControls.toggleMaximize()}
      >
        {maximized ? (
          <path d="M2.5 2.5V.5h7v7h-2M.5 2.5h7v7h-7z" />
        ) : (
          <rect x="0.5" y="0.5" width="9" height="9" />
        )}
      </CaptionButton>
      <CaptionButton label="Schließen" danger onClick={() => void windowControls.close()}>
        <path d="M0 0l10 10M10 0L0 10" />
      </CaptionButton>
    </div>
  );
}
