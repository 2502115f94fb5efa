// A chart's points ({x: row, y: value}, by row): pure, so that it is tested without a browser.

// A cell of the column changed: a finite number puts a point at its row (replacing one there),
// anything else takes the row's point away. At most `most` points are kept, the last rows.
export function putPoint(points, row, value, most) {
  const p = points;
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
    if (p.length > most) p.splice(0, p.length - most);
  }
}
