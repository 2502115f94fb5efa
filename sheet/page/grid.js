// The grid: a table as large as the view, over a spacer as large as the used range, so that it
// scrolls through any number of rows while only the cells in view are loaded and drawn.
import { MAX_COLUMN, MAX_ROW, cellName, columnLetters, fetchedCell, key } from './cells.js';
import { $ } from './dom.js';
import { getJSON, showError } from './net.js';
import { axis, scrollFor } from './scroll.js';
import { state } from './state.js';

const ROW_HEIGHT = 22;
const COLUMN_WIDTH = 96;
const HEADER_WIDTH = 64;
const FRESH_MS = 1000;
const MAX_CACHED_CELLS = 200000;

const scroller = $('grid-scroll');
const spacer = $('grid-spacer');
const table = $('grid');

// Rows and columns of the scroll area: the used range, at least a screenful.
function extent() {
  const fullRows = Math.max(1, Math.floor((scroller.clientHeight - ROW_HEIGHT) / ROW_HEIGHT));
  const fullColumns = Math.max(1, Math.floor((scroller.clientWidth - HEADER_WIDTH) / COLUMN_WIDTH));
  return {
    fullRows,
    fullColumns,
    rows: Math.min(MAX_ROW, Math.max(state.lastRow, state.reachRow, fullRows)),
    columns: Math.min(MAX_COLUMN, Math.max(state.lastColumn, state.reachColumn, fullColumns)),
  };
}

function axes(e, top, left) {
  return {
    v: axis(e.rows, e.fullRows, ROW_HEIGHT, ROW_HEIGHT, scroller.clientHeight, top),
    h: axis(e.columns, e.fullColumns, COLUMN_WIDTH, HEADER_WIDTH, scroller.clientWidth, left),
  };
}

// Sizes the scroll area and finds the first row and column in view; true when they moved.
export function layout() {
  const e = extent();
  const { v, h } = axes(e, scroller.scrollTop, scroller.scrollLeft);
  spacer.style.height = v.size + 'px';
  spacer.style.width = h.size + 'px';
  const rows = Math.min(e.fullRows + 1, MAX_ROW - v.first + 1);
  const columns = Math.min(e.fullColumns + 1, MAX_COLUMN - h.first + 1);
  const moved = v.first !== state.firstRow || h.first !== state.firstColumn;
  // Cells that scroll into a cell's place do not fade from its highlight.
  if (moved) {
    table.classList.add('moving');
    requestAnimationFrame(() => requestAnimationFrame(() => table.classList.remove('moving')));
  }
  state.firstRow = v.first;
  state.firstColumn = h.first;
  if (rows !== state.rows || columns !== state.columns) build(rows, columns);
  return moved;
}

function build(rows, columns) {
  state.rows = rows;
  state.columns = columns;
  const head = table.tHead.rows[0];
  head.replaceChildren(document.createElement('th'));
  for (let c = 0; c < columns; ++c) head.appendChild(document.createElement('th'));
  const body = document.createElement('tbody');
  for (let r = 0; r < rows; ++r) {
    const tr = document.createElement('tr');
    tr.appendChild(document.createElement('th'));
    for (let c = 0; c < columns; ++c) tr.appendChild(document.createElement('td'));
    body.appendChild(tr);
  }
  table.tBodies[0].replaceWith(body);
}

function drawCell(td, row, column, now) {
  const k = key(row, column);
  const cell = state.cells.get(k);
  const name = cellName(row, column);
  if (td.dataset.cell !== name) td.dataset.cell = name;
  const text = cell ? cell.text : '';
  if (td.textContent !== text) td.textContent = text;
  if (cell && text.length > 12) td.title = text;
  else if (td.title) td.removeAttribute('title');
  const selected = state.selected;
  td.classList.toggle('number', !!(cell && cell.number));
  td.classList.toggle('formula', !!(cell && cell.formula));
  td.classList.toggle('selected', !!selected && selected.row === row && selected.column === column);
  const changed = state.changed.get(k);
  td.classList.toggle('fresh', changed !== undefined && now - changed < FRESH_MS);
  td.classList.toggle('outside', row > state.lastRow || column > state.lastColumn);
}

export function render() {
  const now = performance.now();
  const head = table.tHead.rows[0].cells;
  for (let c = 0; c < state.columns; ++c) {
    const column = state.firstColumn + c;
    head[c + 1].textContent = column <= MAX_COLUMN ? columnLetters(column) : '';
  }
  const body = table.tBodies[0].rows;
  for (let r = 0; r < state.rows; ++r) {
    const row = state.firstRow + r;
    const cells = body[r].cells;
    cells[0].textContent = row;
    for (let c = 0; c < state.columns; ++c) drawCell(cells[c + 1], row, state.firstColumn + c, now);
  }
}

// Loads the cells in view (and a screen below), then draws them.
export async function fetchWindow() {
  const serial = ++state.fetchSerial;
  const first = { row: state.firstRow, column: state.firstColumn };
  const last = {
    row: Math.min(MAX_ROW, state.firstRow + 2 * state.rows),
    column: Math.min(MAX_COLUMN, state.firstColumn + state.columns),
  };
  const started = performance.now();
  const range = cellName(first.row, first.column) + ':' + cellName(last.row, last.column);
  const data = await getJSON('/api/cells?range=' + range);
  if (serial !== state.fetchSerial) return false; // a newer view was asked for meanwhile
  if (state.cells.size > MAX_CACHED_CELLS) state.cells.clear();
  // What the stream changed after this read began is newer than what the read saw.
  const newer = (k) => (state.changed.get(k) || 0) > started;
  for (let row = first.row; row <= last.row; ++row) {
    for (let column = first.column; column <= last.column; ++column) {
      const k = key(row, column);
      if (!newer(k)) state.cells.delete(k);
    }
  }
  for (const c of data.cells) {
    const k = key(c.row, c.column);
    if (!newer(k)) state.cells.set(k, fetchedCell(c));
  }
  render();
  return true;
}

let scrollQueued = false;
let fetchTimer = 0;
export function onScroll() {
  if (scrollQueued) return;
  scrollQueued = true;
  requestAnimationFrame(() => {
    scrollQueued = false;
    layout();
    render();
    clearTimeout(fetchTimer);
    fetchTimer = setTimeout(() => fetchWindow().catch(showError), 40);
  });
}

export function goTo(row, column) {
  const before = extent();
  state.reachRow = Math.min(row, MAX_ROW);
  state.reachColumn = Math.min(column, MAX_COLUMN);
  layout();
  const after = extent();
  const { v, h } = axes({ ...after, fullRows: before.fullRows, fullColumns: before.fullColumns }, 0, 0);
  scroller.scrollTop = scrollFor(row, v);
  scroller.scrollLeft = scrollFor(column, h);
  onScroll();
}

// Marks live changes: highlighted for a while, then faded.
let fadeTimer = 0;
export function scheduleFade() {
  if (fadeTimer) return;
  fadeTimer = setInterval(() => {
    const now = performance.now();
    for (const [k, t] of state.changed) if (now - t >= FRESH_MS) state.changed.delete(k);
    render();
    if (state.changed.size === 0) {
      clearInterval(fadeTimer);
      fadeTimer = 0;
    }
  }, 200);
}

export function startGrid(onSelect) {
  scroller.addEventListener('scroll', onScroll, { passive: true });
  window.addEventListener('resize', onScroll);
  table.addEventListener('click', (e) => {
    const td = e.target.closest('td');
    if (td && td.dataset.cell) onSelect(td.dataset.cell);
  });
}
