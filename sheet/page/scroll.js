// How the scroll bars map onto rows and columns: pure arithmetic.

// Browsers cap the size of an element; beyond this the scroll bar maps onto rows by ratio.
export const MAX_SCROLL_SIZE = 4000000;

// One axis: `total` rows (or columns) of `unit` pixels after a header, `full` of them in view,
// a view of `client` pixels scrolled by `scrolled`. Gives the scroll area's size, how far it
// scrolls, the last first row there is, and the first row in view.
export function axis(total, full, unit, header, client, scrolled) {
  const size = Math.min(header + total * unit + unit, MAX_SCROLL_SIZE);
  const maxScroll = Math.max(0, size - client);
  const maxFirst = Math.max(1, total - full + 1);
  const first = maxScroll > 0 ? 1 + Math.round((Math.min(scrolled, maxScroll) / maxScroll) * (maxFirst - 1)) : 1;
  return { size, maxScroll, maxFirst, first };
}

// Where to scroll so that `first` is the first row in view.
export function scrollFor(first, a) {
  return a.maxFirst > 1 ? ((Math.min(first, a.maxFirst) - 1) / (a.maxFirst - 1)) * a.maxScroll : 0;
}
