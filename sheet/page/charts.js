// A line chart per column (row on the x axis, numbers only): the columns that s@N@V fills get
// one by themselves, others are picked by hand and kept in the address (#charts=B,D).
import { MAX_COLUMN, columnLetters, columnNumber } from './cells.js';
import { $ } from './dom.js';
import { getJSON, showError } from './net.js';
import { putPoint } from './points.js';

// Charts shown at once: each one redraws on every update, so a page asked for thousands (a
// link naming them, or datagrams filling as many columns) would stop answering.
export const MOST_CHARTS = 24;
const MAX_CHART_POINTS = 5000;

export const charts = new Map(); // column -> chart card
const dismissed = new Set(); // send columns whose chart the user closed
const picked = []; // columns the user asked for, in order

function chartOptions(points) {
  return {
    type: 'line',
    data: {
      datasets: [{
        data: points,
        borderColor: '#2f6fde',
        backgroundColor: '#2f6fde',
        borderWidth: 1.5,
        // Points show while there are few of them; a long line is a line.
        pointRadius: (context) => (context.dataset.data.length <= 60 ? 2.5 : 0),
        tension: 0,
        spanGaps: true,
      }],
    },
    options: {
      animation: false,
      parsing: false,
      normalized: true,
      responsive: true,
      maintainAspectRatio: false,
      interaction: { mode: 'nearest', axis: 'x', intersect: false },
      scales: {
        x: { type: 'linear', title: { display: true, text: 'row' }, ticks: { maxTicksLimit: 8 } },
        y: { ticks: { maxTicksLimit: 6 } },
      },
      plugins: { legend: { display: false } },
    },
  };
}

class ChartCard {
  constructor(column, sent) {
    this.column = column;
    this.sent = sent;
    this.points = []; // {x: row, y: value}, by row
    this.pending = []; // changes that came while the column loaded
    this.loading = true;
    this.queued = false;
    this.element = this.makeElement();
    // Charts stand in column order.
    const after = [...$('charts').children].find((e) => columnNumber(e.dataset.column) > column);
    $('charts').insertBefore(this.element, after || null);
    const canvas = this.element.querySelector('canvas');
    this.chart = window.Chart ? new window.Chart(canvas, chartOptions(this.points)) : null;
    this.load();
  }

  makeElement() {
    const element = document.createElement('div');
    element.className = 'chart';
    element.dataset.column = columnLetters(this.column);
    element.dataset.points = '0';
    const title = document.createElement('h2');
    const name = document.createElement('span');
    name.textContent = 'Column ' + columnLetters(this.column);
    this.subtitle = document.createElement('small');
    this.markSent(this.sent);
    const close = document.createElement('button');
    close.type = 'button';
    close.title = 'Remove this chart';
    close.textContent = '\u00d7';
    close.addEventListener('click', () => removeChart(this.column));
    title.append(name, this.subtitle, close);
    const plot = document.createElement('div');
    plot.className = 'plot';
    plot.appendChild(document.createElement('canvas'));
    element.append(title, plot);
    return element;
  }

  markSent(sent) {
    this.subtitle.textContent = sent ? 's@' + this.column + '@V, by row' : 'by row';
  }

  async load() {
    try {
      const data = await getJSON('/api/columns/' + this.column + '?last=' + MAX_CHART_POINTS);
      this.points.splice(0, this.points.length, ...data.points.map(([x, y]) => ({ x, y })));
    } catch (error) {
      showError(error);
    }
    this.loading = false;
    for (const [row, value] of this.pending) this.put(row, value);
    this.pending = [];
    this.draw();
  }

  // A cell of the column changed: a number puts a point at its row, anything else takes it away.
  put(row, value) {
    if (this.loading) {
      this.pending.push([row, value]);
      return;
    }
    putPoint(this.points, row, value, MAX_CHART_POINTS);
    this.draw();
  }

  draw() {
    if (this.queued) return;
    this.queued = true;
    requestAnimationFrame(() => {
      this.queued = false;
      if (this.chart) this.chart.update('none');
      const p = this.points;
      this.element.dataset.points = String(p.length);
      this.element.dataset.lastRow = p.length ? String(p[p.length - 1].x) : '';
      this.element.dataset.lastValue = p.length ? String(p[p.length - 1].y) : '';
    });
  }

  destroy() {
    if (this.chart) this.chart.destroy();
    this.element.remove();
  }
}

function tellChartLimit() {
  const note = $('chart-note');
  note.hidden = false;
  note.textContent = 'At most ' + MOST_CHARTS + ' charts are shown at once: remove one to add another.';
}

export function tellNoCharts() {
  const note = $('chart-note');
  note.hidden = false;
  note.textContent = 'Charts need Chart.js (Debian package libjs-chart.js).';
}

export function addChart(column, sent) {
  if (charts.has(column)) return charts.get(column);
  if (charts.size >= MOST_CHARTS) {
    tellChartLimit();
    return null;
  }
  const card = new ChartCard(column, sent);
  charts.set(column, card);
  return card;
}

// A send column gets its chart by itself, unless the user closed it.
export function chartSendColumn(column) {
  if (!charts.has(column) && !dismissed.has(column)) addChart(column, true);
  const card = charts.get(column);
  if (card && !card.sent) {
    card.sent = true;
    card.markSent(true);
  }
}

function removeChart(column) {
  const card = charts.get(column);
  if (!card) return;
  card.destroy();
  charts.delete(column);
  dismissed.add(column);
  const at = picked.indexOf(column);
  if (at >= 0) picked.splice(at, 1);
  saveHash();
}

function saveHash() {
  const text = picked.map(columnLetters).join(',');
  history.replaceState(null, '', text ? '#charts=' + text : location.pathname);
}

function pickColumn(column) {
  dismissed.delete(column);
  if (addChart(column, false) && !picked.includes(column)) picked.push(column);
}

export function pickFromHash() {
  const m = /charts=([A-Za-z,]+)/.exec(location.hash);
  if (!m) return;
  const named = m[1].split(',');
  if (named.length > MOST_CHARTS) tellChartLimit();
  for (const letters of named.slice(0, MOST_CHARTS)) {
    const column = columnNumber(letters);
    if (column) pickColumn(column);
  }
}

// The "Chart column" form: a number or letters.
export function startPicking() {
  $('pick').addEventListener('submit', (e) => {
    e.preventDefault();
    const input = $('pick-column');
    const text = input.value.trim();
    const column = /^[0-9]+$/.test(text) ? Number(text) : columnNumber(text);
    if (column >= 1 && column <= MAX_COLUMN) {
      pickColumn(column);
      saveHash();
      input.value = '';
    }
  });
}

// Every chart loads its column again (after the stream lost changes).
export function reloadCharts() {
  for (const card of charts.values()) {
    card.loading = true;
    card.load();
  }
}
