// What the page knows, shared by its parts.

export const state = {
  lastRow: 0,
  lastColumn: 0,
  reachRow: 0, // how far Go to went beyond the used range
  reachColumn: 0,
  firstRow: 1,
  firstColumn: 1,
  rows: 0, // body rows drawn
  columns: 0, // columns drawn
  seq: 0,
  cells: new Map(), // key -> {text, number, formula}: a formula cell's text is its value
  changed: new Map(), // key -> performance.now() of its last live change
  selected: null, // {row, column} of the cell whose text the formula bar shows
  fetchSerial: 0,
};
