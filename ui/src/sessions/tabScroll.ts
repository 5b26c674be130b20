// The scroll position of the tab strip that shows the whole active tab, moving as little as possible:
// unchanged when the tab is already in view; a tab wider than the strip shows its start.
export function revealTab(
  scrollLeft: number,
  viewWidth: number,
  tabLeft: number,
  tabWidth: number,
): number {
  if (tabLeft < scrollLeft || tabWidth > viewWidth) return tabLeft;
  if (tabLeft + tabWidth > scrollLeft + viewWidth) return tabLeft + tabWidth - viewWidth;
  return scrollLeft;
}
