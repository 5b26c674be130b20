import { brand } from "../brand/brand";
import { copyrightLine, versionLine } from "../lib/buildInfo";
import "./splash.css";

// Purely decorative: the back end closes this window once the main window is up.
function startSplash(doc: Document): void {
  doc.title = brand.name;
  const logo = doc.querySelector<HTMLImageElement>(".logo");
  if (logo) {
    logo.src = brand.logo;
    logo.alt = brand.name;
  }
  const version = doc.getElementById("version");
  if (version) version.textContent = versionLine();
  const copyright = doc.getElementById("copyright");
  if (copyright) copyright.textContent = copyrightLine(brand.copyright);
  doc.addEventListener("contextmenu", (event) => event.preventDefault());
}

startSplash(document);
