// orinsheet's page: the book as a grid that scrolls through any number of rows without loading
// them all, cells that change live through the server's event stream, and a line chart per
// column. Plain script, no build step; Chart.js comes from the server (Debian's copy).
'use strict';

(() => {
  const ROW_HEIGHT = 22;
  const COLUMN_WIDTH = 96;
  const HEADER_WIDTH = 64;
  const MAX_COLUMN = 16384;
  const MAX_ROW = 1048576;
  // Browsers cap the size of an element; beyond this the scroll bar maps onto rows by ratio.
  const MAX_SCROLL_SIZE = 4000000;
  const FRESH_MS = 1000;
  // Charts shown at once: each one redraws on every update, so a page asked for thousands
  // (a link naming them, or datagrams filling as many columns) would stop answering.
  const MOST_CHARTS = 24;
  const MAX_CHART_POINTS = 5000;
  const MAX_CACHED_CELLS = 200000;

  const $ = (id) => document.getElementById(id);
  const scroller = $('grid-scroll');
  const spacer = $('grid-spacer');
  const table = $('grid');

  const state = {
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
    selected: null, // {row, column} of the cell whose text the formula bar shows
    changed: new Map(), // key -> performance.now() of its last live change
    fetchSerial: 0,
  };
  const charts = new Map(); // column -> chart card
  const dismissed = new Set(); // send columns whose chart the user closed
  const picked = []; // columns the user asked for, in order
  const exposed = { latencies: [], state, charts };
  window.orinsheet = exposed;

  const key = (row, column) => row * (MAX_COLUMN + 1) + column;

  function columnLetters(column) {
    let text = '';
    for (let n = column; n > 0; n = Math.floor((n - 1) / 26)) {
      text = String.fromCharCode(65 + ((n - 1) % 26)) + text;
    }
    return text;
  }

  function columnNumber(letters) {
    if (!/^[A-Za-z]{1,3}$/.test(letters)) return 0;
    let n = 0;
    for (const ch of letters.toUpperCase()) n = n * 26 + (ch.charCodeAt(0) - 64);
    return n <= MAX_COLUMN ? n : 0;
  }

  function parseCell(text) {
    const m = /^\s*([A-Za-z]{1,3})([1-9][0-9]{0,6})\s*$/.exec(text);
    if (!m) return null;
    const column = columnNumber(m[1]);
    const row = Number(m[2]);
    return column && row <= MAX_ROW ? { row, column } : null;
  }

  const cellName = (row, column) => columnLetters(column) + row;

  async function getJSON(url) {
    const response = await fetch(url, { cache: 'no-store' });
    if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
    return response.json();
  }

  // ---- the grid ------------------------------------------------------------------------------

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

  function axis(total, full, unit, header, client, scrolled) {
    const size = Math.min(header + total * unit + unit, MAX_SCROLL_SIZE);
    const maxScroll = Math.max(0, size - client);
    const maxFirst = Math.max(1, total - full + 1);
    const first = maxScroll > 0 ? 1 + Math.round((Math.min(scrolled, maxScroll) / maxScroll) * (maxFirst - 1)) : 1;
    return { size, maxScroll, maxFirst, first };
  }

  function layout() {
    const e = extent();
    const v = axis(e.rows, e.fullRows, ROW_HEIGHT, ROW_HEIGHT, scroller.clientHeight, scroller.scrollTop);
    const h = axis(e.columns, e.fullColumns, COLUMN_WIDTH, HEADER_WIDTH, scroller.clientWidth, scroller.scrollLeft);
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

  function render() {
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
      for (let c = 0; c < state.columns; ++c) {
        const column = state.firstColumn + c;
        const td = cells[c + 1];
        const k = key(row, column);
        const cell = state.cells.get(k);
        const name = cellName(row, column);
        if (td.dataset.cell !== name) td.dataset.cell = name;
        const text = cell ? cell.text : '';
        if (td.textContent !== text) td.textContent = text;
        if (cell && text.length > 12) td.title = text;
        else if (td.title) td.removeAttribute('title');
        td.classList.toggle('number', !!(cell && cell.number));
        td.classList.toggle('formula', !!(cell && cell.formula));
        const selected = state.selected && state.selected.row === row && state.selected.column === column;
        td.classList.toggle('selected', !!selected);
        const changed = state.changed.get(k);
        td.classList.toggle('fresh', changed !== undefined && now - changed < FRESH_MS);
        td.classList.toggle('outside', row > state.lastRow || column > state.lastColumn);
      }
    }
  }

  // Loads the cells in view (and a screen below), then draws them.
  async function fetchWindow() {
    const serial = ++state.fetchSerial;
    const first = { row: state.firstRow, column: state.firstColumn };
    const last = {
      row: Math.min(MAX_ROW, state.firstRow + 2 * state.rows),
      column: Math.min(MAX_COLUMN, state.firstColumn + state.columns),
    };
    const started = performance.now();
    const data = await getJSON('/api/cells?range=' + cellName(first.row, first.column) + ':' + cellName(last.row, last.column));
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
      if (newer(k)) continue;
      // A formula shows its value; a formula not computed yet shows its text meanwhile.
      const formula = !!c.formula;
      state.cells.set(k, { text: formula ? c.value : c.text, number: c.number, formula });
    }
    render();
    return true;
  }

  let scrollQueued = false;
  let fetchTimer = 0;
  function onScroll() {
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

  function goTo(row, column) {
    const e = extent();
    state.reachRow = Math.min(row, MAX_ROW);
    state.reachColumn = Math.min(column, MAX_COLUMN);
    layout();
    const e2 = extent();
    const v = axis(e2.rows, e.fullRows, ROW_HEIGHT, ROW_HEIGHT, scroller.clientHeight, 0);
    const h = axis(e2.columns, e.fullColumns, COLUMN_WIDTH, HEADER_WIDTH, scroller.clientWidth, 0);
    scroller.scrollTop = v.maxFirst > 1 ? ((Math.min(row, v.maxFirst) - 1) / (v.maxFirst - 1)) * v.maxScroll : 0;
    scroller.scrollLeft = h.maxFirst > 1 ? ((Math.min(column, h.maxFirst) - 1) / (h.maxFirst - 1)) * h.maxScroll : 0;
    onScroll();
  }

  const TEXT = 0;
  const FORMULA = 1; // the cell's new text is a formula: its value follows
  const VALUE = 2; // a formula's computed value

  // One live cell into the cache; false when nothing shown changes.
  function putCell(k, text, number, cut, kind) {
    const old = state.cells.get(k);
    if (kind === FORMULA) {
      // The old value stays until the new one comes.
      if (old && old.formula) return false;
      state.cells.set(k, { text: '', number: false, formula: true });
    } else if (text === '') {
      state.cells.delete(k);
    } else {
      state.cells.set(k, { text: cut ? text + '\u2026' : text, number: !!number, formula: kind === VALUE });
    }
    return true;
  }

  // Live cells from the stream: [row, column, text, isNumber, sentByS, cut, kind]. A cut text
  // is the start of a long one, which /api/cells has whole.
  function applyCells(message) {
    const now = performance.now();
    let grew = false;
    for (const [row, column, text, number, sent, cut, kind] of message.cells) {
      const k = key(row, column);
      if (putCell(k, text, number, cut, kind)) state.changed.set(k, now);
      if (state.selected && state.selected.row === row && state.selected.column === column) showFormula();
      if (row > state.lastRow) { state.lastRow = row; grew = true; }
      if (column > state.lastColumn) { state.lastColumn = column; grew = true; }
      if (sent && !charts.has(column) && !dismissed.has(column)) addChart(column, true);
      const card = charts.get(column);
      if (card && sent && !card.sent) {
        card.sent = true;
        card.markSent(true);
      }
      if (card && kind !== FORMULA) card.put(row, number ? Number(text) : null);
    }
    if (grew) layout();
    render();
    state.seq = message.seq;
    const latency = Date.now() - message.commitMs;
    exposed.latencies.push(latency);
    if (exposed.latencies.length > 10000) exposed.latencies.splice(0, 5000);
    document.body.dataset.lastLatency = String(latency);
    document.body.dataset.seq = String(message.seq);
    scheduleFade();
  }

  let fadeTimer = 0;
  function scheduleFade() {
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

  // ---- the formula bar -----------------------------------------------------------------------

  // The selected cell's text as the book holds it: a formula's text, not its value.
  let formulaSerial = 0;
  async function showFormula() {
    const selected = state.selected;
    if (!selected) return;
    const serial = ++formulaSerial;
    const name = cellName(selected.row, selected.column);
    const data = await getJSON('/api/cells?range=' + name);
    if (serial !== formulaSerial) return;
    const cell = data.cells[0];
    $('formula-cell').textContent = name;
    const text = $('formula-text');
    text.textContent = cell ? cell.text : '';
    text.classList.toggle('formula', !!(cell && cell.formula));
    document.body.dataset.formulaCell = name;
  }

  function select(td) {
    const cell = td && td.dataset.cell ? parseCell(td.dataset.cell) : null;
    if (!cell) return;
    state.selected = cell;
    render();
    showFormula().catch(showError);
  }

  // ---- the status line -----------------------------------------------------------------------

  const number = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });

  function applyStats(s) {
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
    for (const column of s.sendColumns) {
      if (!charts.has(column) && !dismissed.has(column)) addChart(column, true);
    }
    if (!s.charts || !window.Chart) {
      const note = $('chart-note');
      note.hidden = false;
      note.textContent = 'Charts need Chart.js (Debian package libjs-chart.js).';
    }
  }

  function showError(error) {
    const live = $('live');
    live.className = 'off';
    live.textContent = String(error.message || error);
  }

  // ---- charts --------------------------------------------------------------------------------

  class ChartCard {
    constructor(column, sent) {
      this.column = column;
      this.sent = sent;
      this.points = []; // {x: row, y: value}, by row
      this.pending = []; // changes that came while the column loaded
      this.loading = true;
      this.queued = false;
      this.element = document.createElement('div');
      this.element.className = 'chart';
      this.element.dataset.column = columnLetters(column);
      this.element.dataset.points = '0';
      const title = document.createElement('h2');
      const name = document.createElement('span');
      name.textContent = 'Column ' + columnLetters(column);
      const small = document.createElement('small');
      this.subtitle = small;
      this.markSent(sent);
      const close = document.createElement('button');
      close.type = 'button';
      close.title = 'Remove this chart';
      close.textContent = '\u00d7';
      close.addEventListener('click', () => removeChart(column));
      title.append(name, small, close);
      const plot = document.createElement('div');
      plot.className = 'plot';
      const canvas = document.createElement('canvas');
      plot.appendChild(canvas);
      this.element.append(title, plot);
      // Charts stand in column order.
      const after = [...$('charts').children].find((e) => columnNumber(e.dataset.column) > column);
      $('charts').insertBefore(this.element, after || null);
      this.chart = window.Chart
        ? new window.Chart(canvas, {
            type: 'line',
            data: {
              datasets: [{
                data: this.points,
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
          })
        : null;
      this.load();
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
      const p = this.points;
      let i = p.length;
      if (i > 0 && p[i - 1].x >= row) {
        let lo = 0;
        let hi = p.length;
        while (lo < hi) {
          const mid = (lo + hi) >> 1;
          if (p[mid].x < row) lo = mid + 1;
          else hi = mid;
        }
        i = lo;
      }
      const same = i < p.length && p[i].x === row;
      if (value === null || !Number.isFinite(value)) {
        if (same) p.splice(i, 1);
      } else if (same) {
        p[i].y = value;
      } else {
        p.splice(i, 0, { x: row, y: value });
        if (p.length > MAX_CHART_POINTS) p.splice(0, p.length - MAX_CHART_POINTS);
      }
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

  function addChart(column, sent) {
    if (charts.has(column)) return charts.get(column);
    if (charts.size >= MOST_CHARTS) {
      tellChartLimit();
      return null;
    }
    const card = new ChartCard(column, sent);
    charts.set(column, card);
    return card;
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

  function pickFromHash() {
    const m = /charts=([A-Za-z,]+)/.exec(location.hash);
    if (!m) return;
    const named = m[1].split(',');
    if (named.length > MOST_CHARTS) tellChartLimit();
    for (const letters of named.slice(0, MOST_CHARTS)) {
      const column = columnNumber(letters);
      if (column && !picked.includes(column) && addChart(column, false)) picked.push(column);
    }
  }

  // ---- start ---------------------------------------------------------------------------------

  function connect(after) {
    const events = new EventSource('/api/events?after=' + after);
    events.addEventListener('open', () => {
      $('live').className = 'on';
      $('live').textContent = 'live';
    });
    events.addEventListener('error', () => {
      $('live').className = 'off';
      $('live').textContent = 'reconnecting';
    });
    events.addEventListener('cells', (e) => applyCells(JSON.parse(e.data)));
    events.addEventListener('stats', (e) => applyStats(JSON.parse(e.data)));
    events.addEventListener('reset', (e) => {
      state.seq = JSON.parse(e.data).seq;
      fetchWindow().catch(showError);
      for (const card of charts.values()) {
        card.loading = true;
        card.load();
      }
    });
  }

  async function start() {
    scroller.addEventListener('scroll', onScroll, { passive: true });
    table.addEventListener('click', (e) => select(e.target.closest('td')));
    window.addEventListener('resize', onScroll);
    $('goto').addEventListener('submit', (e) => {
      e.preventDefault();
      const cell = parseCell($('goto-cell').value);
      if (cell) goTo(cell.row, cell.column);
    });
    $('pick').addEventListener('submit', (e) => {
      e.preventDefault();
      const input = $('pick-column');
      const text = input.value.trim();
      const column = /^[0-9]+$/.test(text) ? Number(text) : columnNumber(text);
      if (column >= 1 && column <= MAX_COLUMN) {
        dismissed.delete(column);
        if (addChart(column, false) && !picked.includes(column)) picked.push(column);
        saveHash();
        input.value = '';
      }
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
})();
