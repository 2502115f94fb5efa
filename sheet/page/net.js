// The page's requests, and the live indicator that shows when they fail.
import { $ } from './dom.js';

export async function getJSON(url) {
  const response = await fetch(url, { cache: 'no-store' });
  if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
  return response.json();
}

export function showError(error) {
  const live = $('live');
  live.className = 'off';
  live.textContent = String(error.message || error);
}

export function showLive(on, text) {
  const live = $('live');
  live.className = on ? 'on' : 'off';
  live.textContent = text;
}
