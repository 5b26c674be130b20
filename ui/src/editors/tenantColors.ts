// The project colour swatches; a new project takes the next one in turn.
export const tenantColors = [
  "#7c93ff",
  "#3ccf91",
  "#45c4e6",
  "#c08cff",
  "#f3b755",
  "#f08a5d",
  "#f26d6d",
  "#5ec8b0",
  "#e879b9",
  "#a0a7b8",
] as const;

export function nextTenantColor(loadedProjects: number): string {
  return tenantColors[loadedProjects % tenantColors.length];
}
