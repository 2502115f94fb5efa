// The server's event stream: cells after each commit and computation, the counts each second,
// and a reset when this page fell too far behind.
import { FORMULA, key, putLiveCell } from './cells.js';
import { charts, chartSendColumn, reloadCharts } from './charts.js';
import { changedCell, showFormula } from './formula_bar.js';
import { fetchWindow, layout, render, scheduleFade } from './grid.js';
import { showError, showLive } from './net.js';
import { state } from './state.js';
import { applyStats } from './status.js';

// Milliseconds from each batch's commit to its drawing here, for the page's own measurements.
export const latencies = [];

// [row, column, text, isNumber, sentByS, cut, kind] each. A cut text is the start of a long
// one, which /api/cells has whole.
function applyCells(message) {
  const now = performance.now();
  let grew = false;
  for (const [row, column, text, number, sent, cut, kind] of message.cells) {
    const k = key(row, column);
    if (putLiveCell(state.cells, k, text, number, cut, kind)) state.changed.set(k, now);
    changedCell(row, column);
    if (row > state.lastRow) { state.lastRow = row; grew = true; }
    if (column > state.lastColumn) { state.lastColumn = column; grew = true; }
    if (sent) chartSendColumn(column);
    const card = charts.get(column);
    if (card && kind !== FORMULA) card.put(row, number ? Number(text) : null);
  }
  if (grew) layout();
  render();
  state.seq = message.seq;
  const latency = Date.now() - message.commitMs;
  latencies.push(latency);
  if (latencies.length > 10000) latencies.splice(0, 5000);
  document.body.dataset.lastLatency = String(latency);
  document.body.dataset.seq = String(message.seq);
  scheduleFade();
}

export function connect(after) {
  const events = new EventSource('/api/events?after=' + after);
  events.addEventListener('open', () => showLive(true, 'live'));
  events.addEventListener('error', () => showLive(false, 'reconnecting'));
  events.addEventListener('cells', (e) => applyCells(JSON.parse(e.data)));
  events.addEventListener('stats', (e) => applyStats(JSON.parse(e.data)));
  events.addEventListener('reset', (e) => {
    state.seq = JSON.parse(e.data).seq;
    fetchWindow().catch(showError);
    showFormula().catch(showError);
    reloadCharts();
  });
}
