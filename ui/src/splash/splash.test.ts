import { beforeAll, expect, it } from "vitest";
import page from "../../splash.html?raw";

beforeAll(async () => {
  process.env.TZ = "UTC";
  document.body.innerHTML = new DOMParser().parseFromString(page, "text/html").body.innerHTML;
  await import("./splash");
});

it("fills in the brand, the version line and the copyright", () => {
  expect(document.title).toBe("Olvande Corvantis");
  const logo = document.querySelector<HTMLImageElement>(".logo");
  expect(logo?.getAttribute("src")).toBe("/logo.png");
  expect(logo?.alt).toBe("Olvande Corvantis");
  expect(document.getElementById("version")?.textContent).toBe(
    "Version 1.1.6 · Build 343dd5a · 28.9.2026",
  );
  expect(document.getElementById("copyright")?.textContent).toBe("© 2026 Velbris Software");
  expect(document.querySelector(".tagline")?.textContent).toBe(
    "Sichere Fernwartung · SSH · SFTP · RDP · VNC",
  );
});

it("opens no context menu anywhere", () => {
  const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
  document.querySelector(".footer")?.dispatchEvent(event);
  expect(event.defaultPrevented).toBe(true);
});
