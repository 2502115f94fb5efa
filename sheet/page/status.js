// The status line: what the server counts, once a second.
import { chartSendColumn, tellNoCharts } from './charts.js';
import { $ } from './dom.js';
import { fetchWindow, layout, render } from './grid.js';
import { showError } from './net.js';
import { state } from './state.js';

const number = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });

export function applyStats(s) {
  $('book').textContent = s.book;
  $('range').textContent = s.usedRange || 'empty';
  $('rate').textContent = number.format(s.datagramsPerSecond);
  $('cells').textContent = number.format(s.cells);
  $('requests').textContent = number.format(s.requests);
  $('malformed').textContent = number.format(s.malformed);
  $('reasons').textContent = s.malformedReasons.length
    ? ': ' + s.malformedReasons.slice(0, 3).map((r) => r.reason + ' \u00d7' + r.count).join('; ')
    : '';
  $('status').dataset.cells = s.cells;
  $('status').dataset.malformed = s.malformed;
  if (s.lastRow !== state.lastRow || s.lastColumn !== state.lastColumn) {
    state.lastRow = s.lastRow;
    state.lastColumn = s.lastColumn;
    if (layout()) fetchWindow().catch(showError);
    render();
  }
  for (const column of s.sendColumns) chartSendColumn(column);
  if (!s.charts || !window.Chart) tellNoCharts();
}
