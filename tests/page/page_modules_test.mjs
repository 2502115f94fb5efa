// The page's pure modules, without a browser: cell names, the cache of live cells, the scroll
// arithmetic and a chart's points.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  FORMULA, MAX_COLUMN, MAX_ROW, TEXT, VALUE, cellName, columnLetters, columnNumber, fetchedCell,
  parseCell, putLiveCell,
} from '../../sheet/page/cells.js';
import { putPoint } from '../../sheet/page/points.js';
import { MAX_SCROLL_SIZE, axis, scrollFor } from '../../sheet/page/scroll.js';

test('column letters and numbers go both ways', () => {
  for (const [n, letters] of [[1, 'A'], [26, 'Z'], [27, 'AA'], [52, 'AZ'], [703, 'AAA'], [MAX_COLUMN, 'XFD']]) {
    assert.equal(columnLetters(n), letters);
    assert.equal(columnNumber(letters), n);
    assert.equal(columnNumber(letters.toLowerCase()), n);
  }
  for (const bad of ['', 'XFE', 'ZZZ', 'AAAA', 'A1', '-', ' A']) assert.equal(columnNumber(bad), 0, bad);
});

test('cell names parse with blanks around and within the sheet only', () => {
  assert.deepEqual(parseCell(' b7 '), { row: 7, column: 2 });
  assert.deepEqual(parseCell('XFD1048576'), { row: MAX_ROW, column: MAX_COLUMN });
  for (const bad of ['B0', 'B07', 'XFE1', 'B1048577', 'B', '7', 'B 7', 'B7x']) assert.equal(parseCell(bad), null, bad);
  assert.equal(cellName(12, 28), 'AB12');
});

test('live changes: texts, formulas that keep their old value until the new one, clearing', () => {
  const cells = new Map();
  const put = (text, number, cut, kind) => putLiveCell(cells, 1, text, number, cut, kind);
  assert.equal(put('=A1*2', 0, 0, FORMULA), true); // a new formula shows nothing yet
  assert.deepEqual(cells.get(1), { text: '', number: false, formula: true });
  assert.equal(put('6', 1, 0, VALUE), true);
  assert.deepEqual(cells.get(1), { text: '6', number: true, formula: true });
  assert.equal(put('=A1*3', 0, 0, FORMULA), false); // its old value stays
  assert.deepEqual(cells.get(1), { text: '6', number: true, formula: true });
  assert.equal(put('x'.repeat(512), 0, 1, TEXT), true); // a plain text again, cut
  assert.deepEqual(cells.get(1), { text: 'x'.repeat(512) + '\u2026', number: false, formula: false });
  assert.equal(put('', 0, 0, VALUE), true); // a formula whose value is an empty text
  assert.deepEqual(cells.get(1), { text: '', number: false, formula: true });
  assert.equal(put('', 0, 0, TEXT), true);
  assert.equal(cells.has(1), false);
});

test('fetched cells show a formula by its value and any other by its text', () => {
  assert.deepEqual(fetchedCell({ text: '=1/0', formula: true, value: '#DIV/0!', number: false }),
    { text: '#DIV/0!', number: false, formula: true });
  assert.deepEqual(fetchedCell({ text: '=nope(', number: false }), { text: '=nope(', number: false, formula: false });
  assert.deepEqual(fetchedCell({ text: '2.50', number: true }), { text: '2.50', number: true, formula: false });
});

test('the scroll bars reach the first and the last row, also beyond what an element may measure', () => {
  for (const total of [10, 1000, MAX_ROW]) {
    const top = axis(total, 30, 22, 22, 700, 0);
    assert.equal(top.first, 1);
    assert.ok(top.size <= MAX_SCROLL_SIZE);
    const bottom = axis(total, 30, 22, 22, 700, top.maxScroll);
    assert.equal(bottom.first, Math.max(1, total - 30 + 1), String(total));
    // Scrolling to a row and reading the position back gives that row.
    for (const row of [1, 2, Math.floor(total / 2), total]) {
      const want = Math.min(row, top.maxFirst);
      assert.equal(axis(total, 30, 22, 22, 700, scrollFor(row, top)).first, want, `${total} ${row}`);
    }
  }
});

test('chart points stay in row order, replaced, removed and bounded', () => {
  const p = [];
  const rows = () => p.map((q) => `${q.x}:${q.y}`).join(' ');
  for (const [row, value] of [[5, 1], [2, 2], [9, 3], [5, 4], [7, null], [2, NaN], [1, 8]]) putPoint(p, row, value, 3);
  assert.equal(rows(), '1:8 5:4 9:3');
  putPoint(p, 10, 1, 3);
  assert.equal(rows(), '5:4 9:3 10:1');
  putPoint(p, 9, Infinity, 3);
  assert.equal(rows(), '5:4 10:1');
});
