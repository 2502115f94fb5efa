// The formula bar: the selected cell's text as the book holds it (a formula's own text, where
// the grid shows its value).
import { cellName, parseCell } from './cells.js';
import { $ } from './dom.js';
import { render } from './grid.js';
import { getJSON, showError } from './net.js';
import { state } from './state.js';

let serial = 0;
export async function showFormula() {
  const selected = state.selected;
  if (!selected) return;
  const mine = ++serial;
  const name = cellName(selected.row, selected.column);
  const data = await getJSON('/api/cells?range=' + name);
  if (mine !== serial) return; // another cell was selected, or it changed again, meanwhile
  const cell = data.cells[0];
  $('formula-cell').textContent = name;
  const text = $('formula-text');
  text.textContent = cell ? cell.text : '';
  text.classList.toggle('formula', !!(cell && cell.formula));
}

export function select(name) {
  const cell = parseCell(name);
  if (!cell) return;
  state.selected = cell;
  render();
  showFormula().catch(showError);
}

// A live change of the selected cell shows its new text.
export function changedCell(row, column) {
  const s = state.selected;
  if (s && s.row === row && s.column === column) showFormula().catch(showError);
}
