"use strict";
// Reads screenshots: whether a label or an icon stands out from what is
// behind it, measured on the pixels the browser drew.
const { PNG } = require("pngjs");

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
function luminance(r, g, b) {
  const linear = (c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

const ratio = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);

// The colour that covers most of the picture counts as the background; the
// result is the contrast ratio (1 to 21) between it and the pixel that
// differs from it most: about 1 for an invisible label, 4.5 and more for
// readable text.
function contrastInside(png) {
  const { data } = PNG.sync.read(png);
  const counts = new Map();
  for (let i = 0; i < data.length; i += 4) {
    const colour = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    counts.set(colour, (counts.get(colour) || 0) + 1);
  }
  let background = 0;
  let most = -1;
  for (const [colour, count] of counts) if (count > most) [background, most] = [colour, count];
  const behind = luminance(background >> 16, (background >> 8) & 255, background & 255);
  let best = 1;
  for (const colour of counts.keys()) best = Math.max(best, ratio(behind, luminance(colour >> 16, (colour >> 8) & 255, colour & 255)));
  return best;
}

// The pixels that differ between two screenshots of the same size.
function differingPixels(first, second) {
  const a = PNG.sync.read(first);
  const b = PNG.sync.read(second);
  if (a.width !== b.width || a.height !== b.height) return Infinity;
  let differing = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) differing += 1;
  }
  return differing;
}

// The box of an element's text (its text nodes, without icons, padding or
// border), or of the element itself when it has no text, such as an icon.
function inkBox(page, selector) {
  return page.evaluate((s) => {
    const element = document.querySelector(s);
    if (!element) return null;
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    let left = Infinity;
    let top = Infinity;
    let right = -Infinity;
    let bottom = -Infinity;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const r = range.getBoundingClientRect();
      left = Math.min(left, r.left);
      top = Math.min(top, r.top);
      right = Math.max(right, r.right);
      bottom = Math.max(bottom, r.bottom);
    }
    if (left === Infinity) ({ left, top, right, bottom } = element.getBoundingClientRect());
    return { x: Math.floor(left), y: Math.floor(top), width: Math.ceil(right) - Math.floor(left), height: Math.ceil(bottom) - Math.floor(top) };
  }, selector);
}

// Screenshots an element's text (or icon) and measures its contrast.
async function inkContrast(page, selector) {
  const clip = await inkBox(page, selector);
  if (!clip || clip.width < 1 || clip.height < 1) return 0;
  return contrastInside(await page.screenshot({ clip }));
}

// The luminance of the pixel drawn at a point of the page.
async function luminanceAt(page, x, y) {
  const { data } = PNG.sync.read(await page.screenshot({ clip: { x: Math.round(x), y: Math.round(y), width: 1, height: 1 } }));
  return luminance(data[0], data[1], data[2]);
}

// The contrast ratio between the pixels drawn at two points.
async function contrastBetween(page, [x1, y1], [x2, y2]) {
  return ratio(await luminanceAt(page, x1, y1), await luminanceAt(page, x2, y2));
}

// The brightest luminance in a box of the page.
async function brightestIn(page, clip) {
  const { data } = PNG.sync.read(await page.screenshot({ clip }));
  let brightest = 0;
  for (let i = 0; i < data.length; i += 4) brightest = Math.max(brightest, luminance(data[i], data[i + 1], data[i + 2]));
  return brightest;
}

module.exports = { brightestIn, contrastBetween, contrastInside, differingPixels, inkBox, inkContrast };
