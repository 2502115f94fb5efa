// Cell names and the page's cache of cells: pure, so that they are tested without a browser.

export const MAX_COLUMN = 16384;
export const MAX_ROW = 1048576;

// What a live change's text is: the cell's text as sent; a formula's text, whose value follows;
// or a formula's computed value.
export const TEXT = 0;
export const FORMULA = 1;
export const VALUE = 2;

export const key = (row, column) => row * (MAX_COLUMN + 1) + column;

export function columnLetters(column) {
  let text = '';
  for (let n = column; n > 0; n = Math.floor((n - 1) / 26)) {
    text = String.fromCharCode(65 + ((n - 1) % 26)) + text;
  }
  return text;
}

// 1 for A, 16384 for XFD; 0 for anything that names no column.
export function columnNumber(letters) {
  if (!/^[A-Za-z]{1,3}$/.test(letters)) return 0;
  let n = 0;
  for (const ch of letters.toUpperCase()) n = n * 26 + (ch.charCodeAt(0) - 64);
  return n <= MAX_COLUMN ? n : 0;
}

// {row, column} of a name such as " b7 ", or null.
export function parseCell(text) {
  const m = /^\s*([A-Za-z]{1,3})([1-9][0-9]{0,6})\s*$/.exec(text);
  if (!m) return null;
  const column = columnNumber(m[1]);
  const row = Number(m[2]);
  return column && row <= MAX_ROW ? { row, column } : null;
}

export const cellName = (row, column) => columnLetters(column) + row;

// A cell as /api/cells gives it, as the grid shows it: a formula shows its value, a formula not
// computed yet its text meanwhile.
export function fetchedCell(c) {
  const formula = !!c.formula;
  return { text: formula ? c.value : c.text, number: c.number, formula };
}

// Puts one live change into `cells` (key -> {text, number, formula}); false when what the
// grid shows does not change. A formula's new text keeps the old value shown until the new
// value comes; a cut text is marked as the start of a longer one; an empty text clears the
// cell, unless it is a formula's value.
export function putLiveCell(cells, k, text, number, cut, kind) {
  const old = cells.get(k);
  if (kind === FORMULA) {
    if (old && old.formula) return false;
    cells.set(k, { text: '', number: false, formula: true });
  } else if (text === '' && kind !== VALUE) {
    cells.delete(k);
  } else {
    cells.set(k, { text: cut ? text + '\u2026' : text, number: !!number, formula: kind === VALUE });
  }
  return true;
}
