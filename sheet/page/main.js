// orinsheet's page: the book as a grid that scrolls through any number of rows without loading
// them all, cells that change live through the server's event stream, formulas shown by their
// values, and a line chart per column. Native modules, no build step; Chart.js comes from the
// server (Debian's copy).
import { parseCell } from './cells.js';
import { charts, pickFromHash, startPicking } from './charts.js';
import { $ } from './dom.js';
import { select } from './formula_bar.js';
import { fetchWindow, goTo, layout, render, startGrid } from './grid.js';
import { getJSON, showError } from './net.js';
import { state } from './state.js';
import { applyStats } from './status.js';
import { connect, latencies } from './stream.js';

// A handle for whoever looks at the page from outside (the benchmarks read the latencies).
window.orinsheet = { state, charts, latencies };

async function start() {
  startGrid(select);
  startPicking();
  $('goto').addEventListener('submit', (e) => {
    e.preventDefault();
    const cell = parseCell($('goto-cell').value);
    if (cell) goTo(cell.row, cell.column);
  });
  try {
    const stats = await getJSON('/api/stats');
    state.seq = stats.seq;
    // The stream starts where this read of the book starts, so that no change falls between.
    connect(stats.seq);
    state.lastRow = stats.lastRow;
    state.lastColumn = stats.lastColumn;
    layout();
    render();
    await fetchWindow();
    applyStats(stats);
    pickFromHash();
    document.body.dataset.loadMs = String(Math.round(performance.now()));
    document.body.dataset.ready = '1';
  } catch (error) {
    showError(error);
  }
}

start();
