import { brand } from "../../brand/brand";

export function LogoView() {
  return (
    <div className="flex h-full items-center justify-center p-10">
      <img
        src={brand.logo}
        alt={brand.name}
        draggable={false}
        className="w-[min(420px,60%)] opacity-60"
      />
    </div>
  );
}
